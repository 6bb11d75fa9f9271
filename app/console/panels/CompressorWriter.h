#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// The band editors' write: `setCompressorParam(band, name, value)` takes the controller's
// current preset of `pid` (not the one the editor shows), brings it to three bands, changes that
// one field and stores the whole preset again.
//
//   CompressorWriter { id: writer; mixer: Mixer; pid: card.pid }
class CompressorWriter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* mixer READ mixer WRITE setMixer NOTIFY mixerChanged)
    Q_PROPERTY(QVariant pid READ pid WRITE setPid NOTIFY pidChanged)

public:
    explicit CompressorWriter(QObject* parent = nullptr);

    QObject* mixer() const { return mixer_; }
    void setMixer(QObject* mixer);
    QVariant pid() const { return pid_; }
    void setPid(const QVariant& pid);

    Q_INVOKABLE void setCompressorParam(int band, const QString& name, float value);

signals:
    void mixerChanged();
    void pidChanged();

private:
    QPointer<QObject> mixer_;
    QVariant pid_;
};

}  // namespace tessaphone::app
