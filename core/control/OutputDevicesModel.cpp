/*
 * Keeps a list model of output devices keyed by UID. sync gets a fresh device list and default
 * UID, and syncKeyedRows turns the difference into row steps on rows_. The count and the default
 * flag are then announced separately. data reads rows_ role by role, and transportName maps the
 * transport codes for the transport role.
 */
#include "control/OutputDevicesModel.h"

#include "control/KeyedRowSync.h"
#include "platform/AudioObjectPropertyAddress.h"

namespace tessaphone::control {

OutputDevicesModel::OutputDevicesModel(QObject* parent) : KeyedListModel(parent) {}

int OutputDevicesModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QHash<int, QByteArray> OutputDevicesModel::roleNames() const {
    static const QHash<int, QByteArray> names = {
        {deviceIDRole, "deviceID"},   {uidRole, "uid"},
        {nameRole, "name"},           {manufacturerRole, "manufacturer"},
        {transportRole, "transport"}, {isDefaultRole, "isDefault"},
    };
    return names;
}

// Any code not listed here reads as "unknown".
QString OutputDevicesModel::transportName(std::uint32_t transportType) {
    switch (transportType) {
    case platform::kAudioDeviceTransportTypeBuiltIn: return "builtIn";
    case platform::kAudioDeviceTransportTypeUSB: return "usb";
    case platform::kAudioDeviceTransportTypeBluetooth: return "bluetooth";
    case platform::kAudioDeviceTransportTypeHDMI: return "hdmi";
    case platform::kAudioDeviceTransportTypePCI: return "pci";
    case platform::kAudioDeviceTransportTypeVirtual: return "virtual";
    case platform::kAudioDeviceTransportTypeAggregate: return "aggregate";
    default: return "unknown";
    }
}

QVariant OutputDevicesModel::data(const QModelIndex& index, int role) const {
    // An out-of-range row or an unknown role gives an empty QVariant.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const Device& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case deviceIDRole: return row.device.id;
    case uidRole: return QString::fromStdString(row.device.uid);
    case nameRole: return QString::fromStdString(row.device.name);
    case manufacturerRole: return QString::fromStdString(row.device.manufacturer);
    case transportRole: return transportName(row.transportType);
    // The flag is computed from the stored default UID, so a new default needs no row rewrite,
    // only a dataChanged for isDefaultRole.
    case isDefaultRole: return QString::fromStdString(row.device.uid) == defaultDeviceUID_;
    default: return {};
    }
}

void OutputDevicesModel::sync(const std::vector<Device>& devices, const std::string& defaultUID) {
    const int before = rowCount();
    const QString previousDefault = defaultDeviceUID_;
    // The uid is the row key and the default flag is handled below, so sameValue compares only the
    // four roles that changed emits.
    auto sameValue = [](const Device& a, const Device& b) {
        return a.device.id == b.device.id && a.device.name == b.device.name &&
               a.device.manufacturer == b.device.manufacturer && a.transportType == b.transportType;
    };
    auto changed = [this](int row) {
        emit dataChanged(index(row), index(row), {deviceIDRole, nameRole, manufacturerRole, transportRole});
    };
    syncKeyedRows(
        rows_, devices, [](const Device& a, const Device& b) { return a.device.uid == b.device.uid; }, sameValue, changed,
        rowSteps());
    // Signals the count only when it differs from the count before the sync.
    if (rowCount() != before) emit countChanged();

    defaultDeviceUID_ = QString::fromStdString(defaultUID);
    if (defaultDeviceUID_ == previousDefault) return;
    // Only the rows of the old and the new default are refreshed. For example, when the default
    // moves from A to B, rows A and B get isDefaultRole and all other rows get nothing. A removed
    // old default simply matches no row.
    for (int row = 0; row < rowCount(); ++row) {
        const QString uid = QString::fromStdString(rows_[static_cast<std::size_t>(row)].device.uid);
        if (uid == previousDefault || uid == defaultDeviceUID_) emit dataChanged(index(row), index(row), {isDefaultRole});
    }
    emit defaultDeviceUIDChanged();
}

}  // namespace tessaphone::control
