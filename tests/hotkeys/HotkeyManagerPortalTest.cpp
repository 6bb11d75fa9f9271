// The hot keys on Wayland: the GlobalShortcuts portal played by a fake desktop on a private
// session bus, and a desktop without the portal.

#include "platform/Log.h"

#include "hotkeys/HotkeyManager.h"
#include "hotkeys/HotkeyPortalBackend.h"
#include "exec/QtExecutor.h"
#include "control/support/QtTestApp.h"
#include "control/support/ReportingProcess.h"
#include "support/HotkeyKeyCodes.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMetaObject>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <optional>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace tessaphone::hotkeys {
namespace {

using namespace std::chrono_literals;
using Key = HotkeyManager::KeyCode;
using control::testing::runEventsUntil;

using testing::raw;

// Well-known names of the desktop portal: its bus name, its object path, and the GlobalShortcuts
// interface that the fake answers on and signals from.
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// A private session bus.
class DbusDaemon {
public:
    // Starts dbus-daemon as a child process that prints its bus address, passing ReportingProcess
    // the argument list and 10s.
    DbusDaemon() : daemon_({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address={fd}"}, 10s) {}
    // The address is the line the daemon printed; SetUp treats an empty one as a daemon that did
    // not start and skips the test.
    QString address() const { return QString::fromStdString(daemon_.line()); }

private:
    control::testing::ReportingProcess daemon_;
};

// The desktop's portal: answers the version, opens sessions, records bound shortcuts and answers
// each request with the configured response. Lives on a thread of its own, since the backend's
// calls block until answered.
class FakePortal final : public QDBusVirtualObject {
public:
    // Keeps the connection it was built with, which is used only to send Activated; replies and
    // Response signals go out on the connection handed to handleMessage.
    explicit FakePortal(QDBusConnection bus) : bus_(std::move(bus)) {}

    // The response code sent for every BindShortcuts request. PortalThread sets it before the
    // object is registered, so it needs no lock. The second test sets 1 and expects each key to be
    // logged as refused.
    uint bindResponse = 0;

    struct Bound {
        QString id;
        QString trigger;
    };
    // Returns a copy under the lock, since the test thread reads while the portal thread writes in
    // handleMessage.
    std::vector<Bound> bound() const {
        std::lock_guard lock(mutex_);
        return bound_;
    }
    int bindCalls() const {
        std::lock_guard lock(mutex_);
        return bindCalls_;
    }
    QString session() const {
        std::lock_guard lock(mutex_);
        return session_;
    }
    // Sends Activated for a shortcut id, on the portal's thread.
    void activate(const QString& session, const QString& id) {
        // Queued to the object's thread rather than sent from the caller's, so the signal goes out
        // on the thread that owns bus_. The session is passed as given, which lets a test name a
        // session that was never opened.
        QMetaObject::invokeMethod(this, [this, session, id] {
            QDBusMessage signal = QDBusMessage::createSignal(kPortalPath, kShortcuts, QStringLiteral("Activated"));
            // The arguments are the session object path, the shortcut id, a zero timestamp and
            // empty options.
            signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(0) << QVariantMap();
            bus_.send(signal);
        });
    }

    // Returns empty introspection data; the fake answers messages by member name only.
    QString introspect(const QString&) const override { return {}; }
    // Dispatches on the member name alone, without checking the interface, so a property Get and
    // both portal methods all arrive here.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString member = message.member();
        if (member == QLatin1String("Get")) {
            // Any Get is answered with version 1, whichever property was asked for.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
            return true;
        }
        if (member == QLatin1String("CreateSession")) {
            const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().at(0));
            // The request path is built from the caller's unique name and its handle_token, so it
            // matches the path the caller can work out before the reply arrives.
            const QString request = requestPath(message, options.value(QStringLiteral("handle_token")).toString());
            // The session path uses the same caller part plus session_handle_token. It is stored
            // so the test can send Activated for the real session.
            const QString session =
                QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                    .arg(sender(message), options.value(QStringLiteral("session_handle_token")).toString());
            {
                std::lock_guard lock(mutex_);
                session_ = session;
            }
            // The method reply carrying the request path goes out first, then the Response signal
            // on that path. Session creation always answers 0 and returns the session handle.
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            respond(connection, request, 0, {{QStringLiteral("session_handle"), session}});
            return true;
        }
        if (member == QLatin1String("BindShortcuts")) {
            const auto args = message.arguments();
            // Argument 1 is the shortcut list, read as a raw QDBusArgument and walked one
            // structure at a time; only preferred_trigger is kept from each shortcut's properties.
            const QDBusArgument list = args.at(1).value<QDBusArgument>();
            std::vector<Bound> shortcuts;
            list.beginArray();
            while (!list.atEnd()) {
                QString id;
                QVariantMap properties;
                list.beginStructure();
                list >> id >> properties;
                list.endStructure();
                shortcuts.push_back({id, properties.value(QStringLiteral("preferred_trigger")).toString()});
            }
            list.endArray();
            // Argument 3 holds the options with the handle_token; argument 2 is not read.
            const QVariantMap options = qdbus_cast<QVariantMap>(args.at(3));
            const QString request = requestPath(message, options.value(QStringLiteral("handle_token")).toString());
            {
                std::lock_guard lock(mutex_);
                // Replaced, not appended, so bound() reports only the latest call. bindCalls_
                // counts every call, which is how the first test shows that all the keys came in
                // one request.
                bound_ = shortcuts;
                ++bindCalls_;
            }
            connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            respond(connection, request, bindResponse, {});
            return true;
        }
        // Returning false tells Qt that this object did not handle the message.
        return false;
    }

private:
    // Turns a unique name into a path element: ":1.42" loses its leading colon, and its dots
    // become underscores, giving "1_42".
    static QString sender(const QDBusMessage& message) {
        QString name = message.service();
        name.remove(0, 1);
        name.replace(QLatin1Char('.'), QLatin1Char('_'));
        return name;
    }
    static QString requestPath(const QDBusMessage& message, const QString& token) {
        return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender(message), token);
    }
    static void respond(const QDBusConnection& connection, const QString& request, uint response,
                        const QVariantMap& results) {
        QDBusMessage signal = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                         QStringLiteral("Response"));
        signal << response << results;
        QDBusConnection(connection).send(signal);
    }

    QDBusConnection bus_;
    // Guards bound_, bindCalls_ and session_, which are written on the portal thread and read from
    // the test thread.
    mutable std::mutex mutex_;
    std::vector<Bound> bound_;
    int bindCalls_ = 0;
    QString session_;
};

// Runs the fake portal's connection and object on a thread of its own.
class PortalThread final : public QThread {
public:
    // address and bindResponse are inputs set before start(). ready and portal are outputs,
    // published under mutex and announced through started.
    QString address;
    uint bindResponse = 0;
    std::mutex mutex;
    std::condition_variable started;
    // Empty until run() has registered the object; then it holds whether the portal's bus name was
    // taken.
    std::optional<bool> ready;
    // Points at a FakePortal living on run()'s stack, so it is valid only until exec() returns.
    FakePortal* portal = nullptr;

protected:
    void run() override {
        {
            auto bus = QDBusConnection::connectToBus(address, QStringLiteral("fake-portal"));
            FakePortal fake(bus);
            fake.bindResponse = bindResponse;
            // SubPath makes this object also receive messages addressed to paths below the portal
            // path.
            bus.registerVirtualObject(kPortalPath, &fake, QDBusConnection::VirtualObjectRegisterOption::SubPath);
            const bool named = bus.registerService(kPortalService);
            {
                std::lock_guard lock(mutex);
                portal = &fake;
                // Published even when the name could not be taken, so startPortal stops waiting
                // either way and can report the failure.
                ready = named;
            }
            started.notify_all();
            // Runs this thread's event loop until TearDown calls quit(). The loop delivers the
            // portal's incoming messages and the queued activate() calls.
            exec();
            // Unregistered before fake leaves scope, so the connection keeps no pointer to a
            // destroyed object.
            bus.unregisterObject(kPortalPath);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
    }
};

class HotkeyManagerPortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        control::testing::qtTestApp();
        // The daemon is a member, already started by the time SetUp runs.
        if (daemon.address().isEmpty()) GTEST_SKIP() << "dbus-daemon could not be started";
    }
    void TearDown() override {
        // The manager goes first, while the fake portal is still running; then the portal's event
        // loop is stopped and joined.
        manager.reset();
        if (portalThread.isRunning()) {
            portalThread.quit();
            portalThread.wait();
        }
        // A named connection outlives its daemon: the next test must get one to its own.
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }

    // Starts the fake portal on its thread, owning the portal's name on the private bus.
    void startPortal(uint bindResponse) {
        portalThread.address = daemon.address();
        portalThread.bindResponse = bindResponse;
        // The lock is taken before start(), so ready and portal are read only under it. The
        // predicate lets the wait end even if the notify came first.
        std::unique_lock lock(portalThread.mutex);
        portalThread.start();
        portalThread.started.wait(lock, [&] { return portalThread.ready.has_value(); });
        ASSERT_TRUE(*portalThread.ready) << "the fake portal could not take its name";
        portal = portalThread.portal;
    }
    // A named connection, reused under that name until TearDown disconnects it.
    QDBusConnection clientBus() { return QDBusConnection::connectToBus(daemon.address(), QStringLiteral("client")); }

    // Registers four keys with Super+Shift, which get ids 1 to 4 in this order; each action
    // appends its name to ran.
    void registerFour() {
        for (auto [key, name] : {std::pair{Key::upArrow, "up"}, std::pair{Key::downArrow, "down"},
                                 std::pair{Key::m, "mute"}, std::pair{Key::c, "console"}})
            manager->registerHotkey(raw(key), HotkeyManager::cmdShift,
                                    [this, name = std::string(name)] { ran.push_back(name); });
    }

    // Declared first so it is destroyed last, after everything that uses its bus.
    DbusDaemon daemon;
    PortalThread portalThread;
    // A copy of portalThread.portal, set by startPortal.
    FakePortal* portal = nullptr;
    exec::QtExecutor executor;
    platform::ScopedLogCapture logs;
    std::unique_ptr<HotkeyManager> manager;
    std::vector<std::string> ran;
};

TEST_F(HotkeyManagerPortalTest, KeysAreBoundInOneRequestAndActivationsReachTheirActions) {
    startPortal(/*bindResponse=*/0);
    auto backend = HotkeyPortalBackend::connect(executor.main(), clientBus());
    ASSERT_TRUE(backend) << "the portal answered, so a backend is expected";
    manager = std::make_unique<HotkeyManager>(executor, std::move(backend));
    registerFour();
    EXPECT_EQ(manager->hotkeys().size(), 4u);

    // Waits for the first BindShortcuts, then runs events 100 ms longer so that any second request
    // would be counted before bindCalls is checked.
    ASSERT_TRUE(runEventsUntil([&] { return portal->bindCalls() > 0; }));
    runEventsUntil([] { return false; }, 100ms);
    EXPECT_EQ(portal->bindCalls(), 1);
    // Each key is announced once, when it is registered; binding it announces nothing more.
    std::vector<std::string> registered;
    for (const auto& message : logs.sink().messages())
        if (message.rfind("Registered hotkey", 0) == 0) registered.push_back(message);
    EXPECT_EQ(registered, (std::vector<std::string>{"Registered hotkey 1: keyCode=126 modifiers=768 (Super+Shift+Up)",
                                                    "Registered hotkey 2: keyCode=125 modifiers=768 (Super+Shift+Down)",
                                                    "Registered hotkey 3: keyCode=46 modifiers=768 (Super+Shift+M)",
                                                    "Registered hotkey 4: keyCode=8 modifiers=768 (Super+Shift+C)"}));
    // Ids keep registration order, and triggers use the portal's modifier names: for example,
    // keyCode 126 with modifiers 768 gives SHIFT+LOGO+Up.
    const auto bound = portal->bound();
    ASSERT_EQ(bound.size(), 4u);
    const std::vector<std::pair<QString, QString>> expected = {{"hotkey-1", "SHIFT+LOGO+Up"},
                                                               {"hotkey-2", "SHIFT+LOGO+Down"},
                                                               {"hotkey-3", "SHIFT+LOGO+m"},
                                                               {"hotkey-4", "SHIFT+LOGO+c"}};
    for (std::size_t i = 0; i < bound.size(); ++i) {
        EXPECT_EQ(bound[i].id, expected[i].first);
        EXPECT_EQ(bound[i].trigger, expected[i].second);
    }

    // An activation naming a session the backend did not open must be ignored, so only hotkey-3,
    // the mute key, runs.
    portal->activate(QStringLiteral("/not/our/session"), QStringLiteral("hotkey-1"));
    portal->activate(portal->session(), QStringLiteral("hotkey-3"));
    ASSERT_TRUE(runEventsUntil([&] { return !ran.empty(); }));
    // The extra 100 ms gives the ignored hotkey-1 signal time to arrive and show that it runs
    // nothing.
    runEventsUntil([] { return false; }, 100ms);
    EXPECT_EQ(ran, (std::vector<std::string>{"mute"}));

    // An unregistered key's activation runs nothing.
    manager->unregister(3);
    portal->activate(portal->session(), QStringLiteral("hotkey-3"));
    portal->activate(portal->session(), QStringLiteral("hotkey-4"));
    // Both signals are queued in order from the portal's thread, so by the time console runs, the
    // hotkey-3 activation has been handled and added nothing.
    ASSERT_TRUE(runEventsUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"mute", "console"}));
}

TEST_F(HotkeyManagerPortalTest, ABindingTheDesktopRefusesIsLoggedForEachKey) {
    startPortal(/*bindResponse=*/1);
    manager = std::make_unique<HotkeyManager>(executor, HotkeyPortalBackend::connect(executor.main(), clientBus()));
    registerFour();
    // The refusal arrives in the Response to BindShortcuts, after registration has returned, so
    // the log is polled rather than read once.
    ASSERT_TRUE(runEventsUntil([&] {
        int failures = 0;
        // A line counts only if it starts with error -9890 and a Super+Shift chord and ends with
        // the portal's refusal; all four keys must be logged.
        for (const auto& message : logs.sink().messages())
            failures += message.rfind("Failed to register hotkey: -9890 (Super+Shift+", 0) == 0 &&
                        message.find(": the global shortcuts portal refused it)") != std::string::npos;
        return failures == 4;
    })) <<
        [&] {
            // Runs only when the assertion fails, collecting every log line into the failure
            // message.
            std::string all;
            for (const auto& message : logs.sink().messages()) all += message + "\n";
            return all;
        }();
}

TEST_F(HotkeyManagerPortalTest, WithoutAPortalOnWaylandEveryKeyLogsItsRegistrationFailure) {
    // Nothing owns the portal's name on the private bus, so connecting gives no backend.
    EXPECT_FALSE(HotkeyPortalBackend::connect(executor.main(), clientBus()));

    // The standard choice on a Wayland session without X and without the portal.
    qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.address().toUtf8());
    // With the session bus pointed at the portal-less daemon and DISPLAY removed, the one-argument
    // constructor finds nothing to bind keys with.
    qunsetenv("DISPLAY");
    qputenv("WAYLAND_DISPLAY", "wayland-test");
    manager = std::make_unique<HotkeyManager>(executor);
    registerFour();
    EXPECT_TRUE(manager->hotkeys().empty());
    // Every registration fails, yet each still uses up an id, so the next one is 5.
    EXPECT_EQ(manager->nextID(), 5u);
    std::vector<std::string> failures;
    for (const auto& message : logs.sink().messages())
        if (message.rfind("Failed to register hotkey", 0) == 0) failures.push_back(message);
    const std::string why = ": the desktop offers no global shortcuts (no X server, no shortcuts portal))";
    EXPECT_EQ(failures, (std::vector<std::string>{"Failed to register hotkey: -9890 (Super+Shift+Up" + why,
                                                  "Failed to register hotkey: -9890 (Super+Shift+Down" + why,
                                                  "Failed to register hotkey: -9890 (Super+Shift+M" + why,
                                                  "Failed to register hotkey: -9890 (Super+Shift+C" + why}));
}

TEST(HotkeyPortalTriggerTest, TriggersNameTheModifiersAndTheKey) {
    // Modifiers come before the key, SHIFT before LOGO and CTRL before ALT; code 126 names Up and
    // 25 names 9.
    EXPECT_EQ(HotkeyPortalBackend::triggerFor(126, HotkeyManager::cmdShift), QStringLiteral("SHIFT+LOGO+Up"));
    EXPECT_EQ(HotkeyPortalBackend::triggerFor(25, HotkeyManager::controlKey | HotkeyManager::optionKey),
              QStringLiteral("CTRL+ALT+9"));
    // An unlisted key code or an unknown modifier bit gives no trigger at all.
    EXPECT_FALSE(HotkeyPortalBackend::triggerFor(99, HotkeyManager::cmdShift));
    EXPECT_FALSE(HotkeyPortalBackend::triggerFor(126, 1u << 20));
}

}  // namespace
}  // namespace tessaphone::hotkeys
