/*
 * Resolves a device UID to its row in the output device list and, in the same pass, finds the
 * list's default device; both results are published through one resultChanged signal. setDevices
 * and setUid both call lookUp, and any dataChanged from the list reruns it. Every result field is
 * recomputed from scratch on each call. displayName falls back to "System Default" whenever no row
 * matched.
 */
#include "ChannelOutputDevice.h"

#include "control/OutputDevicesModel.h"
#include "ui/FollowRows.h"

namespace tessaphone::app {

using control::OutputDevicesModel;

ChannelOutputDevice::ChannelOutputDevice(QObject* parent) : QObject(parent) {}

OutputDevicesModel* ChannelOutputDevice::devices() const { return devices_.data(); }

void ChannelOutputDevice::setDevices(OutputDevicesModel* model) {
    if (model == devices_) return;
    // Drops every connection from the old list so its changes stop triggering lookUp.
    if (devices_) disconnect(devices_, nullptr, this, nullptr);
    devices_ = model;
    if (model) {
        connect(model, &QAbstractItemModel::dataChanged, this, &ChannelOutputDevice::lookUp);
        followRows(model, this, &ChannelOutputDevice::lookUp);
    }
    lookUp();
    emit devicesChanged();
}

void ChannelOutputDevice::setUid(const QVariant& uid) {
    if (uid == uid_) return;
    uid_ = uid;
    lookUp();
    emit uidChanged();
}

QString ChannelOutputDevice::displayName() const { return found_ ? name_ : QStringLiteral("System Default"); }

void ChannelOutputDevice::lookUp() {
    // All results are reset first, so a UID that left the list, or a missing list, leaves found_
    // and hasDefault_ false and the strings empty.
    found_ = isDefault_ = hasDefault_ = false;
    name_.clear();
    manufacturer_.clear();
    defaultName_.clear();
    defaultManufacturer_.clear();
    // Only a non-null string UID is searched for; any other type reads as no device, so found_
    // stays false.
    const bool wanted = uid_.isValid() && !uid_.isNull() && uid_.typeId() == QMetaType::QString;
    const QString uid = wanted ? uid_.toString() : QString();
    if (devices_) {
        for (int row = 0; row < devices_->rowCount(); ++row) {
            const QModelIndex index = devices_->index(row, 0);
            const bool rowIsDefault = index.data(OutputDevicesModel::isDefaultRole).toBool();
            // The first row with a matching UID wins, and later duplicates are ignored.
            if (wanted && !found_ && index.data(OutputDevicesModel::uidRole).toString() == uid) {
                found_ = true;
                name_ = index.data(OutputDevicesModel::nameRole).toString();
                manufacturer_ = index.data(OutputDevicesModel::manufacturerRole).toString();
                isDefault_ = rowIsDefault;
            }
            // The first row marked default is taken, whether or not it is also the routed device.
            if (rowIsDefault && !hasDefault_) {
                hasDefault_ = true;
                defaultName_ = index.data(OutputDevicesModel::nameRole).toString();
                defaultManufacturer_ = index.data(OutputDevicesModel::manufacturerRole).toString();
            }
        }
    }
    // Emitted after every lookUp, even when no field changed.
    emit resultChanged();
}

}  // namespace tessaphone::app
