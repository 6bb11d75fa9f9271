// Tapping on its own, over the parts it starts and ends an application's handling with: an
// application untapped and tapped again in one run gets back what it had, also the noise gate,
// which is not among the saved settings.

#include "support/PartTest.h"

#include "control/AppControls.h"
#include "control/LevelMonitor.h"
#include "control/RecordingControl.h"
#include "control/TapControl.h"
#include "engine/OutputDeviceManager.h"
#include "support/FakeSettingsStore.h"

#include <algorithm>

namespace tessaphone::control {
namespace {

using testing::makeApp;

// levels calls taps.retap through a lambda, but taps is declared after it, so the callback must
// not run while the fixture is being built.
class TapControlTest : public testing::PartTest {
protected:
    // Matches one whole entry of the engine's call log, as formatted text.
    bool called(const std::string& call) {
        return std::find(engine.calls().begin(), engine.calls().end(), call) != engine.calls().end();
    }

    testing::FakeSettingsStore settings;
    engine::OutputDeviceManager devices{audio, executor};
    AppControls controls{records, engine, settings};
    RecordingControl recording{records, engine, executor};
    LevelMonitor levels{records, engine, recording, executor, clock, [this](platform::ProcessID pid) { taps.retap(pid); }};
    TapControl taps{records, engine, settings, devices, audio, controls, recording, levels};
};

TEST_F(TapControlTest, AnApplicationTappedAgainInTheSameRunGetsItsSettingsAndItsNoiseGateBack) {
    const engine::AudioApp player = makeApp(7, "Player");
    records.setAudioApps({player});
    taps.toggleTap(player);
    ASSERT_TRUE(records.isTapped(7));
    // The level loop runs every 0.125 s while at least one app is tapped.
    EXPECT_EQ(levels.timerInterval(), std::optional<double>(0.125)) << "the level loop starts with the first tap";
    controls.setVolume(7, 0.4f);
    controls.setEQ(7, 3, 5.0f);
    controls.setNoiseGate(7, true, -35.0f);

    taps.toggleTap(player);
    EXPECT_EQ(records.record(7), nullptr);
    EXPECT_FALSE(engine.tapped(7));
    EXPECT_FALSE(levels.timerInterval()) << "and stops with the last";
    // Untapping saves the record under the app's name, since makeApp was given no bundle
    // identifier, and marks it untapped.
    ASSERT_TRUE(settings.records.count("Player"));
    EXPECT_FALSE(settings.records.at("Player").isTapped);

    // Clears the log, so the checks below see only the calls made by the new tap.
    engine.calls().clear();
    taps.toggleTap(player);
    const AppMixerRecord* r = records.record(7);
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->volumeOrUnity(), 0.4f);
    ASSERT_TRUE(r->eq);
    EXPECT_FLOAT_EQ(r->eq->gains.at(3), 5.0f);
    EXPECT_EQ(r->noiseGateEnabled, std::optional<bool>(true));
    EXPECT_EQ(r->noiseGateThreshold, std::optional<float>(-35.0f));
    // Floats in the call log print without decimals, so -35.0 appears as "-35".
    EXPECT_TRUE(called("setNoiseGate 7 true -35")) << ::testing::PrintToString(engine.calls());
    EXPECT_TRUE(called("setEQ 7 3 5")) << ::testing::PrintToString(engine.calls());
    EXPECT_TRUE(settings.records.at("Player").isTapped);
}

}  // namespace
}  // namespace tessaphone::control
