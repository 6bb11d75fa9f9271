// The desktop integration as the program builds it: before the windows, with the bus name claimed.
// A second start's Activate shows the popover; launch at login reaches QML as a singleton.

#include "platform/Log.h"

#include "control/support/MixerTestFixture.h"
#include "shell/DesktopIntegration.h"
#include "shell/PopoverHost.h"
#include "shell/SessionBusService.h"
#include "shell/Shell.h"
#include "support/PrivateBus.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tessaphone::app {
namespace {

using control::testing::runEventsUntil;

// Builds one QApplication for the whole test program on first call; the platform variables are set
// before it exists because Qt reads them at construction, and argc and argv are static because the
// application keeps referring to them.
void application() {
    static int argc = 1;
    static char name[] = "desktop-integration-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
        return new QApplication(argc, argv);
    }();
    (void)app;
}

class DesktopIntegrationTest : public control::testing::MixerTest {
protected:
    DesktopIntegrationTest() { application(); }
    void SetUp() override {
        if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon could not be started";
        make();
        // The popover callback reaches the shell through `this` only when an activation arrives,
        // so the integration can be built before the shell as long as no Activate comes in before
        // the shell is made below.
        service = std::make_unique<SessionBusService>(bus.connect(QStringLiteral("tessaphone")));
        // The test needs the primary owner of the bus name, the instance that a second start's
        // Activate reaches.
        ASSERT_EQ(service->start(), SessionBusService::Start::primary);
        desktop = std::make_unique<DesktopIntegration>(
            *model, service.get(), [this] { shell->popover().show(); },
            AutostartEntry({config.path() + "/autostart", {}}), "/usr/bin/tessaphone");
        shell = std::make_unique<Shell>(*model, "Tessaphone — test");
    }
    // Objects go in reverse order of their making, then both named connections are dropped, so the
    // next test opens fresh connections under the same names on its own private bus.
    void TearDown() override {
        shell.reset();
        desktop.reset();
        service.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("tessaphone"));
        QDBusConnection::disconnectFromBus(QStringLiteral("second"));
    }

    testing::PrivateBus bus;
    QTemporaryDir config;
    std::unique_ptr<SessionBusService> service;
    std::unique_ptr<DesktopIntegration> desktop;
    std::unique_ptr<Shell> shell;
};

TEST_F(DesktopIntegrationTest, ASecondStartsActivateShowsThePopover) {
    ASSERT_FALSE(shell->popover().window()->isVisible());
    auto activate = QDBusMessage::createMethodCall(SessionBusService::serviceName, SessionBusService::objectPath,
                                                   "org.freedesktop.Application", "Activate");
    activate << QVariantMap();
    // The connection named "second" acts as the second start; the call is asynchronous and events
    // are run until it finishes, because this same thread also has to serve the Activate.
    QDBusPendingCallWatcher pending(bus.connect(QStringLiteral("second")).asyncCall(activate));
    ASSERT_TRUE(runEventsUntil([&] { return pending.isFinished(); }));
    EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();
    EXPECT_TRUE(shell->popover().window()->isVisible());
}

TEST_F(DesktopIntegrationTest, TheLaunchAtLoginSwitchIsReachableFromQml) {
    // Made in the shell's own engine, where the Tessaphone.Shell module and its LaunchAtLogin
    // singleton are known.
    QQmlComponent component(&shell->engine());
    component.setData(R"(
        import QtQml
        import Tessaphone.Shell
        QtObject { function enable() { LaunchAtLogin.setLaunchAtLogin(true) } }
    )", QUrl("qrc:/test/Switch.qml"));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    ASSERT_FALSE(model->launchAtLogin());
    QMetaObject::invokeMethod(object.get(), "enable");
    EXPECT_TRUE(model->launchAtLogin());
    // A new entry over the same path reads from disk, so this shows that the switch wrote the
    // autostart file and not only the model's flag.
    EXPECT_TRUE(AutostartEntry({config.path() + "/autostart", {}}).isEnabled());
}

}  // namespace
}  // namespace tessaphone::app
