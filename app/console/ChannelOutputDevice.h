#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "control/OutputDevicesModel.h"

namespace tessaphone::app {

// Finds a channel's output device in the device list and the system's default output, and
// follows the list as it changes. A UID that is not in the list counts as no device, so a
// channel routed to an unplugged device reads as following the system default.
//
//   ChannelOutputDevice { id: device; devices: Mixer.outputDevices; uid: model.outputDeviceUID }
//   PlainText { text: device.displayName }
class ChannelOutputDevice : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(tessaphone::control::OutputDevicesModel* devices READ devices WRITE setDevices NOTIFY devicesChanged)
    Q_PROPERTY(QVariant uid READ uid WRITE setUid NOTIFY uidChanged)
    // The routed device, when `uid` names one in the list.
    Q_PROPERTY(bool found READ found NOTIFY resultChanged)
    Q_PROPERTY(QString name READ name NOTIFY resultChanged)
    Q_PROPERTY(QString manufacturer READ manufacturer NOTIFY resultChanged)
    Q_PROPERTY(bool isDefault READ isDefault NOTIFY resultChanged)
    // The routed device's name, else "System Default".
    Q_PROPERTY(QString displayName READ displayName NOTIFY resultChanged)
    // The system's default output, when the list has one.
    Q_PROPERTY(bool hasDefault READ hasDefault NOTIFY resultChanged)
    Q_PROPERTY(QString defaultName READ defaultName NOTIFY resultChanged)
    Q_PROPERTY(QString defaultManufacturer READ defaultManufacturer NOTIFY resultChanged)

public:
    explicit ChannelOutputDevice(QObject* parent = nullptr);

    control::OutputDevicesModel* devices() const;
    void setDevices(control::OutputDevicesModel* devices);
    QVariant uid() const { return uid_; }
    void setUid(const QVariant& uid);

    bool found() const { return found_; }
    QString name() const { return name_; }
    QString manufacturer() const { return manufacturer_; }
    bool isDefault() const { return isDefault_; }
    QString displayName() const;
    bool hasDefault() const { return hasDefault_; }
    QString defaultName() const { return defaultName_; }
    QString defaultManufacturer() const { return defaultManufacturer_; }

signals:
    void devicesChanged();
    void uidChanged();
    void resultChanged();

private:
    void lookUp();

    QPointer<control::OutputDevicesModel> devices_;
    QVariant uid_;
    bool found_ = false;
    QString name_;
    QString manufacturer_;
    bool isDefault_ = false;
    bool hasDefault_ = false;
    QString defaultName_;
    QString defaultManufacturer_;
};

}  // namespace tessaphone::app
