#include "MeterBank.h"

#include "control/AppListModel.h"

namespace tessaphone::app {

MeterBank::MeterBank(QObject* parent) : QObject(parent) {}

QObject* MeterBank::channels() const { return channels_.data(); }

void MeterBank::setChannels(QObject* channels) {
    auto* model = qobject_cast<QAbstractItemModel*>(channels);
    if (model == channels_) return;
    if (channels_) disconnect(channels_, nullptr, this, nullptr);
    channels_ = model;
    if (model) {
        connect(model, &QAbstractItemModel::rowsRemoved, this, &MeterBank::prune);
        connect(model, &QAbstractItemModel::modelReset, this, &MeterBank::prune);
    }
    prune();
    emit channelsChanged();
}

void MeterBank::prune() {
    auto* tapped = qobject_cast<control::AppListModel*>(channels_.data());
    for (auto it = states_.begin(); it != states_.end();) {
        if (!tapped || tapped->rowOf(it->first) < 0) it = states_.erase(it);
        else ++it;
    }
}

}  // namespace tessaphone::app
