#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "control/KeyedListModel.h"
#include "engine/OutputDevice.h"

namespace tessaphone::control {

// The system's output devices, one row per device UID, in the device list's order, with the
// default output flagged. Rebuilt from each change of the device list by removes, moves, inserts
// and dataChanged; never reset. Main thread only.
class OutputDevicesModel : public KeyedListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(QString defaultDeviceUID READ defaultDeviceUID NOTIFY defaultDeviceUIDChanged)

public:
    enum Role {
        deviceIDRole = Qt::UserRole + 1,
        uidRole,
        nameRole,
        manufacturerRole,
        transportRole,  // "builtIn", "usb", "bluetooth", "hdmi", "pci", "virtual", "aggregate", "unknown"
        isDefaultRole,
    };
    Q_ENUM(Role)

    struct Device {
        engine::OutputDevice device;
        std::uint32_t transportType = 0;
    };

    explicit OutputDevicesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    QString defaultDeviceUID() const { return defaultDeviceUID_; }

    void sync(const std::vector<Device>& devices, const std::string& defaultUID);
    // The name of a transport type as the transport role gives it.
    static QString transportName(std::uint32_t transportType);

signals:
    void countChanged();
    void defaultDeviceUIDChanged();

private:
    std::vector<Device> rows_;
    QString defaultDeviceUID_;
};

}  // namespace tessaphone::control
