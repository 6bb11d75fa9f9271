// For a few seconds the main thread changes every setting of a tap, creates and removes its
// compressor, toggles its limiter, normaliser, crossfeed and gate, records and re-routes it, while
// another thread drives its render callback with every stage active. Run under ThreadSanitizer:
// no data race, no crash and no freed stage touched.

#include "engine/AudioTapManager.h"

#include "support/TapManagerScene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
#include <unistd.h>

namespace tessaphone::engine {
namespace {

using testing::TapManagerScene;
// The one pid every call in this test targets; the scene gives it a process object, so createTap
// can succeed on it.
constexpr platform::ProcessID kPID = TapManagerScene::kPID;

// Only the main thread calls the manager and advances the executor, and only the driver thread
// renders. Anything the two threads share therefore lives inside the manager and its stages, which
// is what ThreadSanitizer watches.
TEST(AudioTapManagerStressTest, SettingsAndReRoutesWhileTheCallbackRuns) {
    TapManagerScene scene;
    AudioTapManager& manager = *scene.manager;
    platform::SimulatedAudioSystem& sim = scene.sim;
    scene.addDevice("usb", "USB Headset");
    // Recordings started inside the loop land in this folder, named after the test process's pid
    // and removed at the end.
    const auto directory = std::filesystem::temp_directory_path() / ("tessaphone-stress-" + std::to_string(::getpid()));

    // Every stage is created before the driver starts, so the very first render cycles already
    // pass through EQ, compressor, limiter, normaliser, crossfeed, width and gate.
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    manager.setEQ(kPID, 2, 6.0f);
    manager.setCompressor(kPID, dsp::CompressorPreset::broadcast());
    manager.setLimiterEnabled(kPID, true);
    manager.setNormalizationEnabled(kPID, true);
    manager.setCrossfeed(kPID, 0.5f);
    manager.setStereoWidth(kPID, 1.5f);
    manager.setNoiseGate(kPID, true, -70.0f);

    // stop is the only signal to the driver: the main loop sets it, and join then waits for any
    // render in flight to return.
    std::atomic<bool> stop{false};
    // Sums what sim.render returns over all aggregate devices. The final check needs only more
    // than 100, which shows the callback really ran during the changes.
    std::atomic<long> cycles{0};
    std::thread driver([&] {
        // Two interleaved channels of 512 frames each, so the fill below writes 2 * 512 = 1024
        // samples into buffer 0.
        constexpr std::uint32_t frames = 512;
        platform::AudioBufferListStorage in(1, 2, frames);
        platform::AudioBufferListStorage out(1, 2, frames);
        // Fixed seeds (3 here, 11 on the main thread) repeat the same signals and the same
        // sequence of changes on every run; only the thread timing varies.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> noise(-0.6f, 0.6f);
        while (!stop.load()) {
            for (std::uint32_t i = 0; i < 2 * frames; ++i) in.samples(0)[i] = noise(random);
            // The device list is read anew on each pass, so a device the main thread removed or
            // created is dropped or picked up on the next pass.
            for (platform::AudioObjectID device : sim.aggregateDevices())
                cycles += sim.render(device, in.list(), out.list());
        }
    });

    std::mt19937 random(11);
    // chance(n) draws from 0 to n-1 and is true on 0, so it fires with probability 1/n; for
    // example chance(150) fires about once in 150 steps.
    auto chance = [&](int in) { return std::uniform_int_distribution<int>(0, in - 1)(random) == 0; };
    auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    // The loop is bounded by three seconds of wall-clock time, not by a step count, so how many
    // steps run depends on the machine.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int step = 0;
    while (std::chrono::steady_clock::now() < end) {
        ++step;
        manager.setVolume(kPID, uniform(0.0f, 2.0f));
        manager.setMuted(kPID, chance(10));
        manager.setBalance(kPID, uniform(-1.0f, 1.0f));
        manager.setStereoWidth(kPID, uniform(0.0f, 2.5f));
        manager.setEQ(kPID, std::uniform_int_distribution<int>(0, 9)(random), uniform(-12.0f, 12.0f));
        if (chance(3)) {
            // The list includes off, which removes the compressor, so the callback both loses and
            // regains that stage.
            static const dsp::CompressorPreset* presets[] = {&dsp::CompressorPreset::off(), &dsp::CompressorPreset::music(),
                                                             &dsp::CompressorPreset::broadcast(),
                                                             &dsp::CompressorPreset::nightMode()};
            manager.setCompressor(kPID, *presets[std::uniform_int_distribution<int>(0, 3)(random)]);
        }
        if (chance(4)) manager.setLimiterEnabled(kPID, !manager.isLimiterEnabled(kPID));
        if (chance(4)) manager.setNormalizationEnabled(kPID, !manager.isNormalizationEnabled(kPID));
        // Half the time crossfeed is set to zero, which keeps an existing stage at zero. Otherwise
        // it gets a clearly nonzero amount.
        if (chance(4)) manager.setCrossfeed(kPID, chance(2) ? 0.0f : uniform(0.02f, 1.0f));
        if (chance(6)) manager.setNoiseGate(kPID, chance(2), uniform(-80.0f, -20.0f));
        // About once in 20 steps the tap is re-routed, either to the "usb" device added above or
        // with no device named.
        if (chance(20)) manager.routeToDevice(kPID, chance(2) ? std::optional<std::string>("usb") : std::nullopt);
        // About once in 40 steps a recording in mode "both" starts or stops, so both recorders'
        // rings come and go while the callback writes into them.
        if (chance(40)) {
            if (manager.isRecording(kPID)) manager.stopRecording(kPID);
            else manager.startRecording(kPID, "Stress", RecordingFormat::wav, directory, RecordingMode::both);
        }
        // About once in 150 steps the whole tap is removed and rebuilt while the driver may be
        // mid-render. The normaliser and limiter are switched back on so that those stages keep
        // running.
        if (chance(150)) {
            manager.removeTap(kPID);
            ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
            manager.setNormalizationEnabled(kPID, true);
            manager.setLimiterEnabled(kPID, true);
        }
        // The readings the controller polls.
        (void)manager.getAudioLevel(kPID);
        (void)manager.getCompressorGainReduction(kPID);
        (void)manager.getNormalizationGain(kPID);
        (void)manager.getCallbackCount(kPID);
        (void)manager.getDiagnostics(kPID);
        (void)manager.isNoiseGateOpen(kPID);
        (void)manager.recordingDuration(kPID);
        // Every eighth step advances the simulated executor by 0.05 s, which runs the work the
        // manager has deferred to the main thread.
        if (step % 8 == 0) scene.executor.advance(0.05);
    }
    // The driver is stopped and joined before any final check, so those checks do not race with
    // rendering.
    stop = true;
    driver.join();
    // A recording may still be running when the loop ends; the two-second advance lets its
    // deferred work finish.
    manager.stopRecording(kPID);
    scene.executor.advance(2.0);

    EXPECT_GT(cycles.load(), 100);
    EXPECT_TRUE(manager.hasTap(kPID));
    // After all the removes, re-creates and re-routes, exactly one aggregate device is left.
    EXPECT_EQ(sim.aggregateDevices().size(), 1u);
    manager.setMuted(kPID, false);
    manager.setVolume(kPID, 1.0f);
    // With mute off and unity volume, three renders must each reach the rebuilt tap's callback:
    // the count grows by exactly 3.
    const auto before = manager.getCallbackCount(kPID);
    EXPECT_GT(scene.render(kPID, 3), 0);
    EXPECT_EQ(manager.getCallbackCount(kPID), before + 3);

    // Destroying the manager tears everything down. runUntilIdle then runs whatever that teardown
    // deferred, before the folder is deleted.
    scene.manager.reset();
    scene.executor.runUntilIdle();
    std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace tessaphone::engine
