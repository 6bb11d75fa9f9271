#pragma once

#include <QDBusAbstractAdaptor>
#include <QVariantMap>

namespace tessaphone::app {

class SessionBusService;

// org.freedesktop.Application, as far as a second start needs it: Activate shows the running one.
class ApplicationAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit ApplicationAdaptor(SessionBusService* service);

public slots:
    void Activate(const QVariantMap& platformData);

private:
    SessionBusService* service_;
};

}  // namespace tessaphone::app
