// The program's answers to the global hot keys on a real X server: key presses sent with xdotool
// reach the controller's X11 grabs; the console comes up through the shell's windows, the popover
// never shown.

#include "platform/Log.h"

#include "settings/InMemoryKeyValueStore.h"
#include "settings/KeyValueStore.h"
#include "control/MixerViewModel.h"
#include "exec/QtExecutor.h"
#include "control/support/QtTestApp.h"
#include "platform/Clock.h"
#include "platform/sim/SimulatedAudioSystem.h"
#include "shell/PopoverHost.h"
#include "shell/Shell.h"
#include "shell/WindowManager.h"
#include "control/support/X11Display.h"
#include "ui/ThemeManager.h"

#include <QApplication>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace tessaphone::app {
namespace {

using control::testing::runEventsUntil;
using namespace std::chrono_literals;

class ShellHotkeysTest : public ::testing::Test {
protected:
    // One Xvfb and one QApplication serve the whole suite. DISPLAY and the xcb platform are set
    // before the application is made, so Qt connects to that Xvfb.
    static void SetUpTestSuite() {
        xvfb = new control::testing::Xvfb;
        // When Xvfb did not start, no application is made, and SetUp skips every test.
        if (xvfb->display().empty()) return;
        setenv("DISPLAY", xvfb->display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("WAYLAND_DISPLAY");
        static int argc = 1;
        static char name[] = "shell-hotkeys-test";
        static char* argv[] = {name, nullptr};
        application = new QApplication(argc, argv);
    }
    // The X server goes after the application that is connected to it.
    static void TearDownTestSuite() {
        delete application;
        application = nullptr;
        delete xvfb;
        xvfb = nullptr;
    }

    void SetUp() override {
        if (xvfb->display().empty()) GTEST_SKIP() << "Xvfb could not be started";
        auto defaults = std::make_shared<settings::InMemoryKeyValueStore>();
        // The shared ThemeManager reads from this test's store; TearDown gives it null so it keeps
        // no store of a finished test.
        ThemeManager::shared().useStore(defaults);
        // The capture covers the mixer's start, where the controller logs each hot key it grabs.
        platform::ScopedLogCapture logs;
        mixer = std::make_unique<control::MixerViewModel>(executor, audio, clock, defaults);
        mixer->start(std::make_unique<hotkeys::HotkeyManager>(executor));
        // The shell is not started, so the popover is never shown.
        shell = std::make_unique<Shell>(*mixer, "Tessaphone — test");
        const auto& lines = logs.sink().records();
        // rfind from position 0 matches only lines that begin with the prefix; exactly four such
        // lines are required, no more and no fewer.
        ASSERT_EQ(
            std::count_if(lines.begin(), lines.end(),
                          [](const platform::LogRecord& line) { return line.message.rfind("Registered hotkey ", 0) == 0; }),
            4)
            << "the controller grabbed its four hot keys";
    }
    void TearDown() override {
        shell.reset();
        mixer.reset();
        ThemeManager::shared().useStore(nullptr);
    }

    // xdotool types the keys on the Xvfb display, where the X11 grabs see them; a non-zero exit is
    // recorded as a fatal failure.
    void press(const std::string& keys) {
        ASSERT_EQ(control::testing::xdotool(xvfb->display(), {"key", keys}), 0) << "xdotool key " << keys;
    }
    // Lets every queued hot-key action run.
    static void settle() {
        // The stop condition never holds, so the full 300 ms of events always runs.
        runEventsUntil([] { return false; }, 300ms);
    }

    QQuickWindow* console() const { return shell->windows().window(WindowManager::commandCenter); }
    // In front means the window exists, is shown and holds the focus.
    bool consoleInFront() const { return console() && console()->isVisible() && console()->isActive(); }
    // Counts by title over all top-level windows, so a second console window made beside the one
    // windows() knows would be counted too.
    static int visibleConsoles() {
        int count = 0;
        for (QWindow* window : QGuiApplication::topLevelWindows())
            count += window->isVisible() && window->title() == "Tessaphone Command Center";
        return count;
    }

    static inline control::testing::Xvfb* xvfb = nullptr;
    static inline QApplication* application = nullptr;
    // Declared before the mixer and shell, so the members they are built on outlive them; TearDown
    // also resets both first.
    exec::QtExecutor executor;
    platform::SystemClock clock;
    platform::SimulatedAudioSystem audio{executor};
    std::unique_ptr<control::MixerViewModel> mixer;
    std::unique_ptr<Shell> shell;
};

// Cost: 16 s
TEST_F(ShellHotkeysTest, EachSuperShiftMPressTogglesMuteAllOnce) {
    // A volume other than 0 shows whether unmuting brings the old level back.
    mixer->setMasterVolume(0.7f);
    press("super+shift+m");
    ASSERT_TRUE(runEventsUntil([&] { return mixer->isMasterMuted(); }));
    settle();
    EXPECT_TRUE(mixer->isMasterMuted()) << "one press muted and unmuted";
    // Muting is expected to set the master volume to 0, and unmuting to restore 0.7.
    EXPECT_FLOAT_EQ(mixer->masterVolume(), 0.0f);

    press("super+shift+m");
    ASSERT_TRUE(runEventsUntil([&] { return !mixer->isMasterMuted(); }));
    settle();
    EXPECT_FALSE(mixer->isMasterMuted());
    EXPECT_FLOAT_EQ(mixer->masterVolume(), 0.7f);
}

TEST_F(ShellHotkeysTest, SuperShiftCOpensTheConsoleAndAgainBringsItBackToTheFront) {
    press("super+shift+c");
    ASSERT_TRUE(runEventsUntil([&] { return consoleInFront(); })) << "the console did not open in front";
    EXPECT_FALSE(shell->popover().window()->isVisible());

    // Another window takes the focus; the next press brings the console back, still open, once.
    QWindow other;
    other.setTitle("Another window");
    other.resize(200, 100);
    other.show();
    other.requestActivate();
    // Waits for the other window to take the focus, so the next press finds the console behind it
    // to bring forward.
    ASSERT_TRUE(runEventsUntil([&] { return other.isActive(); }));
    ASSERT_FALSE(console()->isActive());

    press("super+shift+c");
    ASSERT_TRUE(runEventsUntil([&] { return consoleInFront(); })) << "the console did not come back to the front";
    settle();
    EXPECT_TRUE(consoleInFront()) << "a press closed the console";
    // Exactly one console is visible: the second press brought back the same window instead of
    // opening another.
    EXPECT_EQ(visibleConsoles(), 1);
    EXPECT_FALSE(shell->popover().window()->isVisible());
}

}  // namespace
}  // namespace tessaphone::app
