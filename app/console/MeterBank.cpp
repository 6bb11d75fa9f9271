#include "MeterBank.h"

#include "control/AppListModel.h"
#include "ui/FollowRows.h"

#include <set>

namespace tessaphone::app {

MeterBank::MeterBank(QObject* parent) : QObject(parent) {}

QObject* MeterBank::channels() const { return channels_.data(); }

void MeterBank::setChannels(QObject* channels) {
    auto* model = qobject_cast<QAbstractItemModel*>(channels);
    if (model == channels_) return;
    if (channels_) disconnect(channels_, nullptr, this, nullptr);
    channels_ = model;
    if (model) followRows(model, this, &MeterBank::prune);
    prune();
    emit channelsChanged();
}

void MeterBank::prune() {
    // The rows as they are now (the model's pid index may still be rebuilding while it signals).
    std::set<int> present;
    if (auto* tapped = qobject_cast<control::AppListModel*>(channels_.data())) {
        for (int row = 0; row < tapped->rowCount(); ++row) present.insert(tapped->pidAt(row));
    }
    std::erase_if(states_, [&present](const auto& entry) { return present.count(entry.first) == 0; });
}

}  // namespace tessaphone::app
