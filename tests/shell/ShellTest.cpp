#include "control/MixerViewModel.h"
#include "control/NotificationCenter.h"
#include "platform/Log.h"
#include "platform/VirtualClock.h"
#include "platform/VirtualExecutor.h"
#include "platform/sim/SimulatedAudioSystem.h"
#include "settings/InMemoryKeyValueStore.h"
#include "settings/KeyValueStore.h"
#include "shell/PopoverHost.h"
#include "shell/PopoverPlacement.h"
#include "shell/Shell.h"
#include "shell/WindowManager.h"
#include "ui/ThemeManager.h"

#include <QApplication>
#include <QCursor>
#include <QQmlComponent>
#include <QQuickWindow>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace tessaphone::app {
namespace {

QApplication& offscreenApplication() {
    static int argc = 1;
    static char name[] = "tessaphone-shell-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        // No desktop at all: no tray, and Qt Quick draws in software.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
        return new QApplication(argc, argv);
    }();
    return *app;
}

class ShellTest : public ::testing::Test {
protected:
    ShellTest() {
        offscreenApplication();
        auto defaults = std::make_shared<settings::InMemoryKeyValueStore>();
        ThemeManager::shared().useStore(defaults);
        mixer = std::make_unique<control::MixerViewModel>(executor, audio, clock, defaults);
        executor.runUntilIdle();
    }
    ~ShellTest() override {
        mixer.reset();
        ThemeManager::shared().useStore(nullptr);
    }

    platform::VirtualExecutor executor;
    platform::VirtualClock clock{executor};
    platform::SimulatedAudioSystem audio{executor};
    std::unique_ptr<control::MixerViewModel> mixer;
};

const char* const identifiers[] = {"about", "onboarding", "command-center"};

TEST_F(ShellTest, WithoutTrayTheMixerOpensAsAPlainWindowAndNothingElseOpens) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    Shell shell(*mixer, "Tessaphone — test");
    shell.start();
    QQuickWindow* window = shell.popover().window();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(shell.popover().trayMode());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->title(), "Tessaphone");
    EXPECT_FALSE(window->flags() & Qt::FramelessWindowHint);
    for (const char* id : identifiers) EXPECT_EQ(shell.windows().window(id), nullptr) << id;
}

// The program makes the shell before it chooses the renderer (Qt reads the choice when it makes
// the first window), so that the mixer window's QML compiles while the saved taps are restored.
TEST_F(ShellTest, TheShellMakesNoWindowUntilTheMixerWindowIsAskedFor) {
    auto windowCount = [] { return QGuiApplication::allWindows().size(); };
    const qsizetype before = windowCount();
    Shell shell(*mixer, "Tessaphone — test");
    EXPECT_EQ(windowCount(), before);
    QQuickWindow* window = shell.popover().window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(QGuiApplication::allWindows().contains(window));
    EXPECT_EQ(shell.popover().window(), window) << "one mixer window";
}

// Another start asks the running one to show itself: in tray mode the window opens by the icon,
// as a click on it would, not wherever the pointer happens to be.
TEST_F(ShellTest, ActivationPlacesTheTrayWindowByTheIcon) {
    Shell shell(*mixer, "Tessaphone — test");
    shell.start();
    shell.popover().setTrayMode(true);
    shell.popover().hide();
    QQuickWindow* window = shell.popover().window();
    // In the top panel of the 800 × 600 offscreen screen; the pointer is far from it, near the bottom.
    const QRect icon(300, 0, 24, 24);
    shell.popover().iconClicked(icon);
    ASSERT_TRUE(window->isVisible());
    const QPoint byTheIcon = window->position();
    shell.popover().hide();
    QCursor::setPos(200, 500);

    shell.showMixer();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->position(), byTheIcon);
    EXPECT_EQ(byTheIcon, QPoint(311 - PopoverHost::width / 2, 24 + PopoverPlacement::gap))
        << "below the icon, centred on it";
}

// The desktop's report that `window` has the keyboard focus, or with null that none of ours has.
void reportFocus(QWindow* window) {
    QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(window,
                                                                                               Qt::ActiveWindowFocusReason);
}

// The tray window, closed, opened by a click on `icon` and given the focus.
QQuickWindow* openByTheIcon(PopoverHost& host, const QRect& icon) {
    host.hide();
    host.iconClicked(icon);
    QCoreApplication::processEvents();
    reportFocus(host.window());
    return host.window();
}

// Escape hides the window, and the desktop reports the focus that hide gave away only a moment
// later; a click on the icon in that moment opens the window, which that late report must not
// take for a focus loss of the new showing.
TEST_F(ShellTest, TheLateReportOfTheFocusAnEscapeGaveAwayDoesNotHideTheNextShowing) {
    Shell shell(*mixer, "Tessaphone — test");
    shell.start();
    PopoverHost& host = shell.popover();
    host.setTrayMode(true);
    const QRect icon(300, 0, 24, 24);
    QQuickWindow* window = openByTheIcon(host, icon);
    ASSERT_TRUE(window->isVisible());
    ASSERT_TRUE(window->isActive());

    host.hide();  // Escape
    host.iconClicked(icon);
    ASSERT_TRUE(window->isVisible());
    reportFocus(nullptr);  // the late report of the hide
    EXPECT_TRUE(window->isVisible());

    // The new showing takes the focus; losing it hides the window as ever.
    QCoreApplication::processEvents();
    reportFocus(window);
    ASSERT_TRUE(window->isActive());
    reportFocus(nullptr);
    EXPECT_FALSE(window->isVisible());
}

// A focus loss hides the tray window. A tray may report a click on its icon after the focus loss
// its press caused: that click leaves the window closed, the next one opens it. A click after the
// focus went elsewhere opens it at once, however soon it comes.
TEST_F(ShellTest, OnlyTheIconClickThatTookTheFocusLeavesTheWindowClosed) {
    struct Case {
        const char* what;
        QPoint pointerAtTheFocusLoss;
        bool opensAtTheFirstClick;
    };
    const QRect icon(300, 0, 24, 24);
    const Case cases[] = {
        {"the press on the icon took the focus", icon.center(), false},
        {"a press a few pixels off, the same click", icon.center() + QPoint(2, 1), false},
        {"the focus went to a window elsewhere", QPoint(500, 400), true},
    };
    Shell shell(*mixer, "Tessaphone — test");
    shell.start();
    PopoverHost& host = shell.popover();
    host.setTrayMode(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QQuickWindow* window = openByTheIcon(host, icon);
        ASSERT_TRUE(window->isVisible());
        ASSERT_TRUE(window->isActive());
        QCursor::setPos(c.pointerAtTheFocusLoss);
        reportFocus(nullptr);
        ASSERT_FALSE(window->isVisible());
        QCursor::setPos(icon.center());
        host.iconClicked(icon);
        EXPECT_EQ(window->isVisible(), c.opensAtTheFirstClick);
        if (!window->isVisible()) host.iconClicked(icon);
        EXPECT_TRUE(window->isVisible()) << "the next click opens it";
        host.hide();
    }
}

// The click that caused a hide comes soon after it, if at all: a click at the same place that
// comes later (the user's next one, after the window hid because another window took the focus)
// opens the window.
TEST_F(ShellTest, AClickOnTheIconWellAfterAFocusLossOpensTheWindow) {
    const QRect icon(300, 0, 24, 24);
    Shell shell(*mixer, "Tessaphone — test");
    shell.start();
    PopoverHost& host = shell.popover();
    host.setTrayMode(true);
    QQuickWindow* window = openByTheIcon(host, icon);
    ASSERT_TRUE(window->isActive());
    QCursor::setPos(icon.center());
    reportFocus(nullptr);
    ASSERT_FALSE(window->isVisible());
    std::this_thread::sleep_for(PopoverHost::hidingClickWithin + std::chrono::milliseconds(100));
    host.iconClicked(icon);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(ShellTest, TheConsoleNotificationOpensTheConsoleAndNeverClosesIt) {
    Shell shell(*mixer, "Tessaphone — test");
    shell.start();
    control::NotificationCenter::defaultCenter().post(control::MixerViewModel::toggleCommandCenter());
    QQuickWindow* console = shell.windows().window("command-center");
    ASSERT_NE(console, nullptr);
    EXPECT_TRUE(console->isVisible());
    EXPECT_EQ(console->title(), "Tessaphone Command Center");
    control::NotificationCenter::defaultCenter().post(control::MixerViewModel::toggleCommandCenter());
    EXPECT_EQ(shell.windows().window("command-center"), console);
    EXPECT_TRUE(console->isVisible());
    EXPECT_EQ(shell.windows().window("about"), nullptr);
}

// QML asks for the shell's services by their singletons (the footer's Console and About links);
// the shell holds them for the tray and the hot key: they must be the same objects.
TEST_F(ShellTest, QmlAndTheShellShareOneInstanceOfEachService) {
    Shell shell(*mixer, "Tessaphone — test");
    QQmlComponent component(&shell.engine());
    component.setData(
        "import QtQml\nimport Tessaphone.Shell\n"
        "QtObject { property QtObject host: PopoverHost; property QtObject windows: Windows }",
        QUrl());
    std::unique_ptr<QObject> services(component.create());
    ASSERT_TRUE(services) << component.errorString().toStdString();
    EXPECT_EQ(services->property("host").value<QObject*>(), &shell.popover());
    EXPECT_EQ(services->property("windows").value<QObject*>(), &shell.windows());
}

TEST(WindowTitles, AsTheWindowTableHasThem) {
    EXPECT_EQ(WindowManager::title("about"), "About Tessaphone");
    EXPECT_EQ(WindowManager::title("onboarding"), "Welcome to Tessaphone");
    EXPECT_EQ(WindowManager::title("command-center"), "Tessaphone Command Center");
    EXPECT_EQ(WindowManager::title("Command-Center"), "");
}

}  // namespace
}  // namespace tessaphone::app
