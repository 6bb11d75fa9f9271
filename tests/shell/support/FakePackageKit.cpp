/*
 * Plays PackageKit on a private bus from a thread of its own. run() connects, registers one
 * virtual object for every path and tries to take PackageKit's service name, while begin() blocks
 * until that attempt has been made. The Daemon answers CreateTransaction with a fresh path, and
 * for SearchFiles, RefreshCache and GetUpdates it replies at once, then sends Package, ErrorCode
 * and Finished signals on that path as the script says. Every member name, and the arguments of
 * SearchFiles, is recorded under the mutex for the test thread to read. A held refresh stays
 * unfinished until releaseRefresh posts its end to the daemon's thread.
 */
#include "support/FakePackageKit.h"

#include <QDBusObjectPath>
#include <QMetaObject>

namespace tessaphone::app::testing {

namespace {

const QString kService = QStringLiteral("org.freedesktop.PackageKit");
const QString kRootPath = QStringLiteral("/org/freedesktop/PackageKit");
const QString kTransaction = QStringLiteral("org.freedesktop.PackageKit.Transaction");
constexpr uint kInfoInstalled = 1;
constexpr uint kInfoNormal = 5;
constexpr uint kExitSuccess = 1;
constexpr uint kExitFailed = 2;
constexpr uint kErrorNoNetwork = 4;

}  // namespace

class FakePackageKit::Daemon final : public QDBusVirtualObject {
public:
    Daemon(FakePackageKit& owner, QDBusConnection bus) : owner_(owner), bus_(std::move(bus)) {}

    QString introspect(const QString&) const override { return {}; }

    // Every member is recorded before dispatch, so even one that is left unhandled shows in
    // methodsCalled.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        {
            std::lock_guard lock(owner_.mutex_);
            owner_.methods_ << member;
            if (member == QLatin1String("SearchFiles")) owner_.searchArguments_ = message.arguments();
        }
        if (message.path() == kRootPath && member == QLatin1String("CreateTransaction")) {
            // Paths count up from 1, for example "/1_fake" and then "/2_fake", so no two
            // transactions share one.
            const QString path = QStringLiteral("/%1_fake").arg(++transactions_);
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(path))));
            return true;
        }
        const QString path = message.path();
        const PackageKitScript& script = owner_.script_;
        if (member == QLatin1String("SearchFiles")) {
            // The reply goes out before the signals on the transaction's path.
            connection.send(message.createReply());
            for (const QString& id : script.owners) signal(path, "Package", {kInfoInstalled, id, QStringLiteral("mixer")});
            finished(path, kExitSuccess);
            return true;
        }
        if (member == QLatin1String("RefreshCache")) {
            connection.send(message.createReply());
            if (script.holdRefresh) {
                // Only the latest held path is kept, and the Finished signal waits for
                // releaseRefresh.
                heldRefresh_ = path;
                return true;
            }
            endRefresh(path);
            return true;
        }
        if (member == QLatin1String("GetUpdates")) {
            connection.send(message.createReply());
            if (script.updatesError) {
                signal(path, "ErrorCode", {kErrorNoNetwork, *script.updatesError});
                finished(path, kExitFailed);
                return true;
            }
            for (const QString& id : script.updates) signal(path, "Package", {kInfoNormal, id, QStringLiteral("update")});
            finished(path, kExitSuccess);
            return true;
        }
        // Returning false leaves any other member unhandled here.
        return false;
    }

    void releaseRefresh() {
        // Clearing the path makes a second release do nothing.
        if (!heldRefresh_.isEmpty()) endRefresh(heldRefresh_);
        heldRefresh_.clear();
    }

private:
    void endRefresh(const QString& path) {
        if (owner_.script_.refreshError) {
            signal(path, "ErrorCode", {kErrorNoNetwork, *owner_.script_.refreshError});
            finished(path, kExitFailed);
        } else {
            finished(path, kExitSuccess);
        }
    }
    void finished(const QString& path, uint exit) { signal(path, "Finished", {exit, 10u}); }
    void signal(const QString& path, const char* name, const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createSignal(path, kTransaction, QString::fromLatin1(name));
        message.setArguments(arguments);
        bus_.send(message);
    }

    FakePackageKit& owner_;
    QDBusConnection bus_;
    int transactions_ = 0;
    QString heldRefresh_;
};

FakePackageKit::FakePackageKit(QString address, PackageKitScript script)
    : address_(std::move(address)), script_(std::move(script)) {}

// quit() ends exec() in run() and wait() joins the thread, so the daemon has gone before the
// members it uses.
FakePackageKit::~FakePackageKit() {
    if (isRunning()) {
        quit();
        wait();
    }
}

// Blocks until run() has tried to take the name, and returns whether it succeeded; the thread
// keeps running either way.
bool FakePackageKit::begin() {
    std::unique_lock lock(mutex_);
    start();
    started_.wait(lock, [&] { return ready_.has_value(); });
    return *ready_;
}

void FakePackageKit::releaseRefresh() {
    std::lock_guard lock(mutex_);
    // The call is posted into the daemon's thread. Holding the lock keeps run() from clearing
    // daemon_ while it is posted.
    if (daemon_) QMetaObject::invokeMethod(daemon_, [daemon = daemon_] { daemon->releaseRefresh(); });
}

QVariantList FakePackageKit::searchArguments() const {
    std::lock_guard lock(mutex_);
    return searchArguments_;
}

QStringList FakePackageKit::methodsCalled() const {
    std::lock_guard lock(mutex_);
    return methods_;
}

void FakePackageKit::run() {
    const QString name = QStringLiteral("fake-packagekit");
    {
        // The inner scope ends the daemon and this copy of the connection before disconnectFromBus
        // drops the name.
        auto bus = QDBusConnection::connectToBus(address_, name);
        Daemon daemon(*this, bus);
        // Transactions live at paths of their own: take every path.
        bus.registerVirtualObject(QStringLiteral("/"), &daemon, QDBusConnection::SubPath);
        const bool named = bus.registerService(kService);
        {
            std::lock_guard lock(mutex_);
            daemon_ = &daemon;
            // ready_ is set under the lock before notify_all so that begin's predicate sees it.
            ready_ = named;
        }
        started_.notify_all();
        exec();
        std::lock_guard lock(mutex_);
        // Once exec() returns, daemon_ is cleared so that releaseRefresh stops posting to a daemon
        // that is about to be destroyed.
        daemon_ = nullptr;
    }
    QDBusConnection::disconnectFromBus(name);
}

}  // namespace tessaphone::app::testing
