// What the user set for an application outlives the application on the real sound server: the
// controller, its engine and its settings file, with real players. The player quits, its tap is
// dropped, and when it runs again and is tapped, its volume, output and equaliser come back and
// are heard where the user sent it.
#include "platform/Log.h"

#include "settings/InMemoryKeyValueStore.h"
#include "settings/KeyValueStore.h"
#include "control/MixerViewModel.h"
#include "settings/QSettingsKeyValueStore.h"
#include "exec/QtExecutor.h"
#include "control/SettingsStore.h"
#include "dsp/EQPreset.h"
#include "engine/AudioProcessDiscovery.h"
#include "platform/Clock.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/ProcReader.h"
#include "platform/pipewire/PipeWireAudioSystem.h"
#include "support/AudioHarness.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <unistd.h>

namespace {

using namespace tessaphone;
using namespace tessaphone::testing;

QCoreApplication& qtApp() {
    static int argc = 1;
    static char name[] = "tessaphone-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

class SettingsRoundTripOnPipeWireTest : public ::testing::Test {
protected:
    void SetUp() override {
        qtApp();
        lockSoundServer();
        system = platform::PipeWireAudioSystem::connect();
        TESSAPHONE_NEED_SOUND_SERVER(system);
        std::filesystem::create_directories(dir.file("applications"));
        std::ofstream(dir.file("applications/org.example.ToneApp.desktop"))
            << "[Desktop Entry]\nType=Application\nName=Tone App\nExec=pw-play %U\nIcon=tone-app\n";
        writeSineWav(dir.file("tone.wav"), 440, 0.25, kToneSeconds);
    }

    void TearDown() override {
        mixer.reset();
        system.reset();
    }

    // The controller as the program makes it, but refreshed by the test rather than its timer,
    // with its settings in a file of the test's own.
    void makeMixer() {
        auto discovery = std::make_shared<engine::AudioProcessDiscovery>(
            *system, platform::ProcReader(), platform::DesktopEntryIndex({dir.path()}), ::getpid());
        auto defaults =
            std::make_shared<tessaphone::settings::QSettingsKeyValueStore>(QString::fromStdString(settingsFile));
        auto settings = std::make_shared<control::SettingsStore>(defaults, &executor);
        mixer = std::make_unique<control::MixerViewModel>(executor, *system, clock, defaults, nullptr, discovery, nullptr,
                                                          settings);
    }

    // Runs the main queue until `condition` holds or `seconds` pass.
    static bool pumpUntil(const std::function<bool()>& condition, double seconds) {
        return waitUntil(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                return condition();
            },
            seconds);
    }

    // Refreshes until discovery lists (or no longer lists) the player's process.
    std::optional<engine::AudioApp> refreshUntilListed(pid_t pid, bool listed) {
        std::optional<engine::AudioApp> found;
        pumpUntil(
            [&] {
                mixer->refreshAppsSync();
                found.reset();
                for (const auto& app : mixer->audioApps())
                    if (app.pid == pid) found = app;
                return found.has_value() == listed && (!found || found->isPlaying);
            },
            kGraphSeconds);
        return found;
    }

    std::optional<control::AppSettings> storedRecord() {
        mixer->flushSettings();
        control::SettingsStore reader(
            std::make_shared<tessaphone::settings::QSettingsKeyValueStore>(QString::fromStdString(settingsFile)));
        return reader.load("org.example.ToneApp");
    }

    double level(const std::string& sink, double seconds = 1.0) {
        return steadyLevelDb(recordSink(sink, seconds, dir.file(sink + ".wav")));
    }

    // Waits (running the main queue) until the tone plays on `sink` at a steady level (two takes in
    // a row within 0.1 dB) and returns that level.
    double steadyLevelOn(const std::string& sink) {
        double heard = -INFINITY;
        pumpUntil(
            [&] {
                const double previous = heard;
                heard = level(sink);
                return heard > -40 && std::fabs(heard - previous) <= 0.1;
            },
            kGraphSeconds);
        return heard;
    }

    TempDir dir;
    std::string settingsFile = dir.file("tessaphone.conf");
    tessaphone::exec::QtExecutor executor;
    platform::SystemClock clock;
    std::unique_ptr<platform::PipeWireAudioSystem> system;
    std::unique_ptr<control::MixerViewModel> mixer;
};

TEST_F(SettingsRoundTripOnPipeWireTest, anApplicationThatQuitsAndRunsAgainIsTappedWithEverythingTheUserSet) {
    SecondSink secondOutput;
    ASSERT_TRUE(secondOutput.loaded());
    makeMixer();
    ASSERT_TRUE(pumpUntil(
        [&] {
            for (const auto& device : mixer->outputDeviceManager().availableDevices())
                if (device.uid == "second_speaker") return true;
            return false;
        },
        kGraphSeconds))
        << "the device list shows the second output";

    auto first = startPlayer(dir.file("tone.wav"), "ToneApp");
    auto app = refreshUntilListed(first->pid(), true);
    ASSERT_TRUE(app) << "the player is listed";
    mixer->toggleTap(*app);
    ASSERT_TRUE(mixer->isTapped(app->pid));
    mixer->setVolume(app->pid, 1.5f);
    mixer->routeApp(app->pid, "second_speaker");
    mixer->applyEQPreset(app->pid, QStringLiteral("Rock"));
    const double heard = steadyLevelOn("second_speaker");
    ASSERT_GT(heard, -30) << "the tone plays on the second output";

    // The player quits. The user waits before starting it again; all that wait does here is let
    // a refresh see the player gone, which the test runs at once.
    first->signal(SIGTERM);
    first->wait();
    ASSERT_FALSE(refreshUntilListed(first->pid(), false));
    ASSERT_FALSE(mixer->isTapped(app->pid)) << "the tap went with the player";
    auto kept = storedRecord();
    ASSERT_TRUE(kept) << "the settings stay in the file";
    EXPECT_FALSE(kept->isTapped);

    auto second = startPlayer(dir.file("tone.wav"), "ToneApp");
    auto again = refreshUntilListed(second->pid(), true);
    ASSERT_TRUE(again);
    EXPECT_FALSE(mixer->isTapped(again->pid)) << "not tapped again by itself";
    mixer->toggleTap(*again);

    ASSERT_TRUE(mixer->isTapped(again->pid));
    EXPECT_FLOAT_EQ(mixer->volume(again->pid), 1.5f);
    EXPECT_EQ(mixer->outputDeviceUID(again->pid), std::optional<std::string>("second_speaker"));
    EXPECT_EQ(mixer->eqPreset(again->pid).gains, dsp::EQPreset::rock().gains);
    const std::string sink = "Tessaphone_" + std::to_string(again->pid);
    ASSERT_TRUE(pumpUntil([&] { return linked("pw-play", sink); }, kGraphSeconds)) << "the new process is tapped";
    EXPECT_NEAR(steadyLevelOn("second_speaker"), heard, 0.5) << "heard as before: same volume, equaliser and output";
    EXPECT_TRUE(storedRecord().value_or(control::AppSettings{}).isTapped);
}

}  // namespace
