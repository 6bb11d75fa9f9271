#include "MeterBank.h"

#include "ui/FollowRows.h"

#include <set>

namespace tessaphone::app {

MeterBank::MeterBank(QObject* parent) : QObject(parent) {}

void MeterBank::setChannels(control::AppListModel* channels) {
    if (channels == channels_) return;
    if (channels_) disconnect(channels_, nullptr, this, nullptr);
    channels_ = channels;
    if (channels) followRows(channels, this, &MeterBank::prune);
    prune();
    emit channelsChanged();
}

void MeterBank::prune() {
    // The rows as they are now (the model's pid index may still be rebuilding while it signals).
    std::set<int> present;
    if (channels_) {
        for (int row = 0; row < channels_->rowCount(); ++row) present.insert(channels_->pidAt(row));
    }
    std::erase_if(states_, [&present](const auto& entry) { return present.count(entry.first) == 0; });
}

}  // namespace tessaphone::app
