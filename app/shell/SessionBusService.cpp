/*
 * Exports the shortcuts and application adaptors on the session bus and claims a service name so
 * that only one instance runs as primary. start() registers the object, then asks for the name
 * with neither queueing nor replacement. If it gets the name, this process is primary; if not, it
 * withdraws its object, calls Activate on the name's owner and reports whether that instance
 * answered. The adaptors' D-Bus methods reply through answer() and ask for the window through
 * requestActivation().
 */
#include "shell/SessionBusService.h"

#include "platform/Log.h"
#include "shell/ApplicationAdaptor.h"
#include "shell/ShortcutsAdaptor.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

namespace tessaphone::app {

namespace {

const platform::Log& sessionBusLog() {
    static const platform::Log logger("appSetup");
    return logger;
}

}  // namespace

const QString SessionBusService::serviceName = QStringLiteral("com.quillmere.tessaphone");
const QString SessionBusService::objectPath = QStringLiteral("/com/quillmere/tessaphone");
const QString SessionBusService::unavailableError = QStringLiteral("com.quillmere.tessaphone.Error.Unavailable");

SessionBusService::SessionBusService(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
    // The adaptors are children of this object, so they are freed with it, and ExportAdaptors in
    // start() makes them visible on the bus.
    new ShortcutsAdaptor(this);
    new ApplicationAdaptor(this);
}

SessionBusService::~SessionBusService() {
    if (registered_) bus_.unregisterObject(objectPath);
}

SessionBusService::Start SessionBusService::start() {
    if (!bus_.isConnected()) {
        sessionBusLog().error("No session bus: shortcut actions are off and more than one Tessaphone may run");
        return Start::withoutBus;
    }
    registered_ = bus_.registerObject(objectPath, this, QDBusConnection::ExportAdaptors);
    // A failed object registration is logged but does not stop the name request, which alone
    // decides whether this start is primary.
    if (!registered_) sessionBusLog().error("Could not register %s on the session bus", qPrintable(objectPath));

    // DontQueueService makes the request fail at once rather than wait for the name;
    // DontAllowReplacement keeps a later start from taking the name over.
    const auto reply = bus_.interface()->registerService(serviceName, QDBusConnectionInterface::DontQueueService,
                                                         QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        sessionBusLog().error("Could not request the bus name %s: %s", qPrintable(serviceName),
                              qPrintable(reply.error().message()));
        return Start::withoutBus;
    }
    // Any other reply value means another process holds the name.
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered) return Start::primary;

    // Another Tessaphone runs: it shows itself, this start ends.
    if (registered_) bus_.unregisterObject(objectPath);
    registered_ = false;
    QDBusMessage activate = QDBusMessage::createMethodCall(
        serviceName, objectPath, QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
    activate << QVariantMap();
    // Blocks for up to activationTimeoutMs while waiting for the other instance's reply.
    const QDBusMessage activated = bus_.call(activate, QDBus::Block, activationTimeoutMs);
    if (activated.type() == QDBusMessage::ErrorMessage) {
        // The caller says so in one plain sentence; the bus's own words are for debugging.
        sessionBusLog().debug("Tessaphone already runs but did not answer: %s", qPrintable(activated.errorMessage()));
        return Start::notAnswering;
    }
    sessionBusLog().info("Tessaphone already runs: asked it to show itself");
    return Start::handedOver;
}

// Without a dialog the caller receives the unavailableError reply, and the empty string returned
// stands in only because the method must return a value.
QString SessionBusService::answer(const std::optional<QString>& dialog) {
    if (dialog) return *dialog;
    sendErrorReply(unavailableError, QStringLiteral("The mixer is not available"));
    return {};
}

void SessionBusService::requestActivation() { emit activationRequested(); }

}  // namespace tessaphone::app
