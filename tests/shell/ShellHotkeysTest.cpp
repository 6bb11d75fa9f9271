// The shell's answers to the global hot keys on a real X server: key presses sent with xdotool
// reach the controller's X11 grabs; the console comes up through toggleCommandCenter.

#include "platform/Log.h"

#include "control/InMemoryKeyValueStore.h"
#include "control/KeyValueStore.h"
#include "control/MixerViewModel.h"
#include "control/QtExecutor.h"
#include "control/support/QtTestApp.h"
#include "platform/Clock.h"
#include "platform/sim/SimulatedAudioSystem.h"
#include "shell/DesktopIntegration.h"
#include "support/X11Display.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tessaphone::app {
namespace {

using control::testing::runEventsUntil;
using namespace std::chrono_literals;

class ShellHotkeysTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        xvfb = new testing::Xvfb;
        if (xvfb->display().empty()) return;
        setenv("DISPLAY", xvfb->display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        unsetenv("WAYLAND_DISPLAY");
        static int argc = 1;
        static char name[] = "shell-hotkeys-test";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }

    void SetUp() override {
        if (xvfb->display().empty()) GTEST_SKIP() << "Xvfb could not be started";
        control::KeyValueStore::setStandard(std::make_shared<control::InMemoryKeyValueStore>());
        mixer = std::make_unique<control::MixerViewModel>(executor, audio, clock);
        desktop = std::make_unique<DesktopIntegration>(
            *mixer, nullptr, DesktopIntegration::Windows{[this] { return openConsole(); }, {}},
            AutostartEntry({config.path() + "/autostart", {}}), "/usr/bin/tessaphone");
        ASSERT_TRUE(mixer->hasHotkeyManager());
    }
    void TearDown() override {
        desktop.reset();
        mixer.reset();
        control::KeyValueStore::setStandard(nullptr);
    }

    void press(const std::string& keys) {
        ASSERT_EQ(testing::xdotool(xvfb->display(), {"key", keys}), 0) << "xdotool key " << keys;
    }
    // Lets every queued hot-key action run.
    static void settle() { runEventsUntil([] { return false; }, 300ms); }

    virtual QWindow* openConsole() { return nullptr; }

    static inline testing::Xvfb* xvfb = nullptr;
    QTemporaryDir config;
    control::QtExecutor executor;
    platform::SystemClock clock;
    platform::SimulatedAudioSystem audio{executor};
    std::unique_ptr<control::MixerViewModel> mixer;
    std::unique_ptr<DesktopIntegration> desktop;
};

TEST_F(ShellHotkeysTest, EachSuperShiftMPressTogglesMuteAllOnce) {
    mixer->setMasterVolume(0.7f);
    press("super+shift+m");
    ASSERT_TRUE(runEventsUntil([&] { return mixer->isMasterMuted(); }));
    settle();
    EXPECT_TRUE(mixer->isMasterMuted()) << "one press muted and unmuted";
    EXPECT_FLOAT_EQ(mixer->masterVolume(), 0.0f);

    press("super+shift+m");
    ASSERT_TRUE(runEventsUntil([&] { return !mixer->isMasterMuted(); }));
    settle();
    EXPECT_FALSE(mixer->isMasterMuted());
    EXPECT_FLOAT_EQ(mixer->masterVolume(), 0.7f);
}

}  // namespace
}  // namespace tessaphone::app
