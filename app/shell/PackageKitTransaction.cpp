/*
 * Drives one PackageKit transaction as a chain of asynchronous D-Bus calls. begin asks the service
 * for a transaction path, and call subscribes to that transaction's signals and invokes the
 * method. The Package, ErrorCode and Finished signals then fill the result until finish reports
 * it. finish is the only exit: it runs once, unsubscribes and schedules the object's deletion, so
 * callers keep no pointer to it.
 */
#include "shell/PackageKitTransaction.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace tessaphone::app {

namespace {

const QString kRootPath = QStringLiteral("/org/freedesktop/PackageKit");
const QString kRootInterface = QStringLiteral("org.freedesktop.PackageKit");
const QString kTransactionInterface = QStringLiteral("org.freedesktop.PackageKit.Transaction");
// The Finished exit value treated as success; any other value, when no error arrived earlier, gets
// a generic message.
constexpr uint kExitSuccess = 1;

// These errors mean nobody owns the service name or the bus connection dropped, as opposed to a
// failure inside a running transaction.
bool meansNoService(const QDBusError& error) {
    return error.type() == QDBusError::ServiceUnknown ||
           error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
           error.type() == QDBusError::Disconnected;
}

}  // namespace

const QString PackageKitTransaction::service = QStringLiteral("org.freedesktop.PackageKit");

void PackageKitTransaction::run(QDBusConnection bus, const QString& method, const QVariantList& arguments, Done done,
                                QObject* parent) {
    (new PackageKitTransaction(std::move(bus), method, arguments, std::move(done), parent))->begin();
}

PackageKitTransaction::PackageKitTransaction(QDBusConnection bus, QString method, QVariantList arguments, Done done,
                                             QObject* parent)
    : QObject(parent),
      bus_(std::move(bus)),
      method_(std::move(method)),
      arguments_(std::move(arguments)),
      done_(std::move(done)) {}

void PackageKitTransaction::begin() {
    // With no bus, done runs before run returns, rather than later from the event loop.
    if (!bus_.isConnected()) {
        result_.serviceMissing = true;
        result_.error = QStringLiteral("no system bus");
        finish();
        return;
    }
    auto create = QDBusMessage::createMethodCall(service, kRootPath, kRootInterface, QStringLiteral("CreateTransaction"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(create), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* pending) {
        pending->deleteLater();
        QDBusPendingReply<QDBusObjectPath> reply = *pending;
        // A failed CreateTransaction ends here with no path, so finish has no signals to
        // disconnect.
        if (reply.isError()) return finish(reply.error());
        call(reply.value().path());
    });
}

void PackageKitTransaction::call(const QString& path) {
    path_ = path;
    // Listen before the method starts the work, so that no signal is missed.
    subscribe(path_, true);
    auto message = QDBusMessage::createMethodCall(service, path_, kTransactionInterface, method_);
    message.setArguments(arguments_);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* pending) {
        pending->deleteLater();
        QDBusPendingReply<> reply = *pending;
        // A successful reply only means the work has started; the result comes with the Finished
        // signal.
        if (reply.isError()) finish(reply.error());
    });
}

void PackageKitTransaction::subscribe(const QString& path, bool on) {
    // The SLOT strings must match the private slots' signatures; the same three pairs serve both
    // to connect and to disconnect.
    auto link = [&](const char* name, const char* slot) {
        if (on) bus_.connect(service, path, kTransactionInterface, QString::fromLatin1(name), this, slot);
        else bus_.disconnect(service, path, kTransactionInterface, QString::fromLatin1(name), this, slot);
    };
    link("Package", SLOT(onPackage(uint, QString, QString)));
    link("ErrorCode", SLOT(onErrorCode(uint, QString)));
    link("Finished", SLOT(onFinished(uint, uint)));
}

void PackageKitTransaction::onPackage(uint, const QString& packageID, const QString&) { result_.packageIDs << packageID; }

void PackageKitTransaction::onErrorCode(uint, const QString& details) {
    // Only the first ErrorCode's details are kept.
    if (!result_.error) result_.error = details;
}

void PackageKitTransaction::onFinished(uint exit, uint) {
    if (exit != kExitSuccess && !result_.error) result_.error = QStringLiteral("the transaction did not succeed");
    finish();
}

void PackageKitTransaction::finish(const QDBusError& error) {
    // A method-call error and a later Finished signal could both arrive; this guard makes done run
    // only once.
    if (finished_) return;
    finished_ = true;
    if (error.isValid()) {
        // A D-Bus error replaces any message an ErrorCode signal left.
        result_.error = error.message();
        result_.serviceMissing = meansNoService(error);
    }
    if (!path_.isEmpty()) subscribe(path_, false);
    done_(result_);
    deleteLater();
}

}  // namespace tessaphone::app
