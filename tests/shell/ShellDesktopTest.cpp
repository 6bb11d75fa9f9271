// The shell with the desktop's services as the program builds them (the launch-at-login switch
// before the windows, the bus name claimed): a second start's Activate shows the mixer window; the
// launch-at-login switch reaches QML as a singleton.

#include "platform/Log.h"

#include "control/support/MixerTestFixture.h"
#include "shell/LaunchAtLogin.h"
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

// Made once per process by the static initialiser. The offscreen platform and software Qt Quick
// must be in the environment before the QApplication is made, and every test in this file shares
// that one application.
void startOffscreenApplication() {
    static int argc = 1;
    static char name[] = "shell-desktop-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
        return new QApplication(argc, argv);
    }();
    (void)app;
}

class ShellDesktopTest : public control::testing::MixerTest {
protected:
    // The application must exist before SetUp makes the shell and its windows.
    ShellDesktopTest() { startOffscreenApplication(); }
    void SetUp() override {
        // PrivateBus has an empty address when its dbus-daemon did not start; the test is then
        // skipped rather than failed.
        if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon could not be started";
        make();
        service = std::make_unique<SessionBusService>(bus.connect(QStringLiteral("tessaphone")));
        // On the private bus nobody holds the name yet, so this service must become the primary
        // instance; the connection named "second" later plays the second start.
        ASSERT_EQ(service->start(), SessionBusService::Start::primary);
        launchAtLogin = std::make_unique<LaunchAtLogin>(*model, AutostartEntry({config.path() + "/autostart", {}}),
                                                        "/usr/bin/tessaphone");
        shell = std::make_unique<Shell>(*model, "Tessaphone — test");
        // This connection is what lets an Activate from the bus show the mixer window.
        QObject::connect(service.get(), &SessionBusService::activationRequested, shell.get(), &Shell::showMixer);
    }
    // Destroys in the reverse order of SetUp, then drops both named connections so the next test
    // opens them afresh under the same names.
    void TearDown() override {
        shell.reset();
        launchAtLogin.reset();
        service.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("tessaphone"));
        QDBusConnection::disconnectFromBus(QStringLiteral("second"));
    }

    testing::PrivateBus bus;
    QTemporaryDir config;
    std::unique_ptr<SessionBusService> service;
    std::unique_ptr<LaunchAtLogin> launchAtLogin;
    std::unique_ptr<Shell> shell;
};

TEST_F(ShellDesktopTest, ASecondStartsActivateShowsTheMixerWindow) {
    // Shell::start is never called here, so the window is expected to stay hidden until Activate.
    ASSERT_FALSE(shell->popover().window()->isVisible());
    auto activate = QDBusMessage::createMethodCall(SessionBusService::serviceName, SessionBusService::objectPath,
                                                   "org.freedesktop.Application", "Activate");
    activate << QVariantMap();
    // Asynchronous, so runEventsUntil keeps the event loop turning and the service in this same
    // process can receive and answer the call.
    QDBusPendingCallWatcher pending(bus.connect(QStringLiteral("second")).asyncCall(activate));
    ASSERT_TRUE(runEventsUntil([&] { return pending.isFinished(); }));
    EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();
    EXPECT_TRUE(shell->popover().window()->isVisible());
}

TEST_F(ShellDesktopTest, TheLaunchAtLoginSwitchIsReachableFromQml) {
    QQmlComponent component(&shell->engine());
    component.setData(R"(
        import QtQml
        import Tessaphone.Shell
        QtObject { function enable() { LaunchAtLogin.setLaunchAtLogin(true) } }
    )",
                      QUrl("qrc:/test/Switch.qml"));
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    ASSERT_FALSE(model->launchAtLogin());
    QMetaObject::invokeMethod(object.get(), "enable");
    EXPECT_TRUE(model->launchAtLogin());
    // A fresh AutostartEntry over the same directory reads what the switch wrote to disk.
    EXPECT_TRUE(AutostartEntry({config.path() + "/autostart", {}}).isEnabled());
}

}  // namespace
}  // namespace tessaphone::app
