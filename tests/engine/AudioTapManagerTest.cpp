/*
 * Drives AudioTapManager against a simulated audio system through TapManagerScene. Creating a tap
 * makes a private process tap, an aggregate device over the default output, and a running IO proc;
 * a failure at any of these steps rolls everything back. Other tests cover clamped settings,
 * stages that exist only once they are first needed, recordings and their memory, the teardown
 * order, and the fallback when the tap's format is unreadable. The rest check Bluetooth detection,
 * sample-rate matching and listeners. Checks read the simulator's objects and call log, plus lines
 * counted in the scene's log capture; the executor is advanced by hand to run deferred main-thread
 * work.
 */
#include "engine/AudioTapManager.h"

#include "RecordedFileReader.h"
#include "support/TapManagerScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <malloc.h>
#include <optional>
#include <unistd.h>
#include <utility>

namespace tessaphone::engine {
namespace {

using platform::SimulatedCall;
using testing::kPID;
using testing::TapManagerScene;

// Each test gets a fresh scene, so devices, the call log and the logs all start empty. The scene
// is declared first, so manager and sim are bound to it only after it has been constructed.
class AudioTapManagerTest : public ::testing::Test {
protected:
    TapManagerScene scene;
    AudioTapManager& manager = *scene.manager;
    platform::SimulatedAudioSystem& sim = scene.sim;

    std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("tessaphone-tapmanager-" + std::to_string(::getpid()));
    // The destructor body runs before the members are destroyed, so the folder is removed while
    // the scene and its manager still exist.
    ~AudioTapManagerTest() override { std::filesystem::remove_all(directory); }

    std::vector<std::string> messages() { return scene.logs.sink().messages(); }
    // True when the scene's line count finds at least one captured line for the text.
    bool logged(const std::string& text) { return scene.countLines(text) > 0; }
};

// Checks what the simulator received: a tap on scene.process alone, muted, private and a stereo
// mixdown; an aggregate device over "speakers" holding that tap; and one running IO proc.
TEST_F(AudioTapManagerTest, CreateTapBuildsAMutedPrivateTapAndAnAggregateOnTheDefaultOutput) {
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    EXPECT_TRUE(manager.hasTap(kPID));

    ASSERT_EQ(sim.taps().size(), 1u);
    auto tap = sim.tapDescription(sim.taps().front());
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->processes, std::vector<platform::AudioObjectID>{scene.process});
    EXPECT_EQ(tap->name, "Tessaphone_1234");
    EXPECT_EQ(tap->muteBehavior, platform::TapMuteBehavior::muted);
    EXPECT_TRUE(tap->isPrivate);
    EXPECT_TRUE(tap->isMixdown);
    EXPECT_FALSE(tap->isMono);

    auto aggregate = scene.aggregateOf(kPID);
    ASSERT_TRUE(aggregate);
    // rfind with position 0 is a starts-with test. The uid ends in a random suffix, so only its
    // prefix is fixed.
    EXPECT_EQ(aggregate->uid.rfind("com.quillmere.tessaphone.agg.1234.", 0), 0u) << aggregate->uid;
    EXPECT_EQ(aggregate->name, "Tessaphone_1234");
    EXPECT_TRUE(aggregate->isPrivate);
    EXPECT_FALSE(aggregate->isStacked);
    EXPECT_EQ(aggregate->tapUIDs, std::vector<std::string>{tap->uuid});
    EXPECT_EQ(aggregate->subDeviceUIDs, std::vector<std::string>{"speakers"});
    EXPECT_EQ(aggregate->mainSubDeviceUID, "speakers");
    EXPECT_TRUE(aggregate->tapAutoStart);

    auto procs = sim.ioProcs(*manager.mixDeviceID(kPID));
    ASSERT_EQ(procs.size(), 1u);
    EXPECT_TRUE(sim.isRunning(procs.front()));

    EXPECT_TRUE(logged("Created tap " + std::to_string(sim.taps().front()) + " for PID 1234"));
    EXPECT_TRUE(logged("Created audio device " + std::to_string(*manager.mixDeviceID(kPID))));
    EXPECT_TRUE(logged("Audio device " + std::to_string(*manager.mixDeviceID(kPID)) + ": "));
    EXPECT_TRUE(logged("Audio pipeline started"));
    EXPECT_TRUE(logged("Audio pipeline active for PID 1234"));

    // Three renders at 0.25 with no stages: each reaches the callback, and the peak is the input
    // level itself.
    EXPECT_EQ(scene.render(kPID, 3, 0.25f), 3);
    EXPECT_EQ(manager.getCallbackCount(kPID), 3u);
    EXPECT_FLOAT_EQ(manager.getAudioLevel(kPID)->peak, 0.25f);
    EXPECT_EQ(manager.getDiagnostics(kPID)->inBufs, 1);
    EXPECT_EQ(manager.getDiagnostics(kPID)->copyCount, 1);
    EXPECT_EQ(manager.getDiagnostics(kPID)->outPeakPre, 0.0f);
}

// The second call names a process object explicitly and still returns true without creating a
// second tap or aggregate. The device id stays the same.
TEST_F(AudioTapManagerTest, CreateTapOnATappedProcessReturnsTrueAndChangesNothing) {
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    const auto device = manager.mixDeviceID(kPID);
    EXPECT_TRUE(manager.createTap(kPID, scene.process));
    EXPECT_TRUE(logged("Tap already exists for PID 1234"));
    EXPECT_EQ(sim.taps().size(), 1u);
    EXPECT_EQ(sim.aggregateDevices().size(), 1u);
    EXPECT_EQ(manager.mixDeviceID(kPID), device);
}

// The simulator has no process object for pid 999, so the call fails before anything is created.
TEST_F(AudioTapManagerTest, CreateTapWithoutAProcessObjectCreatesNothing) {
    EXPECT_FALSE(manager.createTap(999, std::nullopt));
    EXPECT_TRUE(logged("No audio process found for PID 999"));
    EXPECT_FALSE(manager.hasTap(999));
    EXPECT_TRUE(sim.taps().empty());
    EXPECT_TRUE(sim.aggregateDevices().empty());
}

// Discovery never lists the mixer itself or a pid below 1; a caller that names one directly, with
// or without a process object, is refused just the same.
TEST_F(AudioTapManagerTest, CreateTapRefusesTheMixersOwnProcessAndPidsBelowOne) {
    // Each of these pids gets a process object here, so the refusal comes from the pid itself. It
    // is logged with the same line as a missing process.
    const platform::ProcessID own = ::getpid();
    for (platform::ProcessID pid : {own, 0, -1}) {
        const platform::AudioObjectID object = sim.addProcess(pid);
        EXPECT_FALSE(manager.createTap(pid, std::nullopt)) << pid;
        EXPECT_FALSE(manager.createTap(pid, object)) << pid;
        EXPECT_FALSE(manager.hasTap(pid)) << pid;
        EXPECT_TRUE(logged("No audio process found for PID " + std::to_string(pid))) << pid;
    }
    EXPECT_TRUE(sim.taps().empty());
    EXPECT_TRUE(sim.aggregateDevices().empty());
}

// name becomes the test's suffix, call is the simulated call made to fail, and line is the log
// text that precedes the status number.
struct CreateFailureCase {
    std::string name;
    SimulatedCall call;
    std::string line;
};

class AudioTapManagerCreateFailureTest : public AudioTapManagerTest,
                                         public ::testing::WithParamInterface<CreateFailureCase> {};

// A failed creation leaves nothing behind: no tap, no aggregate device, no registration, no record.
TEST_P(AudioTapManagerCreateFailureTest, UndoesEverythingAndLogsTheStatus) {
    const auto& c = GetParam();
    const platform::OSStatus status = platform::kAudioHardwareUnspecifiedError;
    // The trailing 1 limits the failure to one call, which is why the retry below succeeds.
    sim.failCall(c.call, status, platform::kAudioObjectUnknown, 1);

    EXPECT_FALSE(manager.createTap(kPID, std::nullopt));
    // For the first case the expected line is "Failed to create audio capture: OSStatus " followed
    // by the status number.
    EXPECT_TRUE(logged(c.line + std::to_string(status))) << c.name;
    EXPECT_FALSE(manager.hasTap(kPID));
    EXPECT_TRUE(sim.taps().empty());
    EXPECT_TRUE(sim.aggregateDevices().empty());

    // The retry creates exactly one tap and one aggregate, so nothing was left over from the
    // failed attempt.
    EXPECT_TRUE(manager.createTap(kPID, std::nullopt)) << "a later attempt starts from a clean slate";
    EXPECT_EQ(sim.taps().size(), 1u);
    EXPECT_EQ(sim.aggregateDevices().size(), 1u);
}

// The four cases fail each creation step in turn: process tap, aggregate device, IO proc
// registration and device start.
INSTANTIATE_TEST_SUITE_P(Failures, AudioTapManagerCreateFailureTest,
                         ::testing::Values(CreateFailureCase{"ProcessTap", SimulatedCall::createProcessTap,
                                                             "Failed to create audio capture: OSStatus "},
                                           CreateFailureCase{"Aggregate", SimulatedCall::createAggregateDevice,
                                                             "Audio device creation failed: "},
                                           CreateFailureCase{"Registration", SimulatedCall::createIOProcID,
                                                             "Audio callback setup failed: "},
                                           CreateFailureCase{"Start", SimulatedCall::deviceStart, "Audio start failed: "}),
                         [](const auto& info) { return info.param.name; });

// When the start fails after registration succeeded, the IO proc is destroyed: one create and one
// destroy are logged.
TEST_F(AudioTapManagerTest, FailedStartDestroysItsRegistration) {
    sim.failCall(SimulatedCall::deviceStart, platform::kAudioHardwareUnspecifiedError, platform::kAudioObjectUnknown, 1);
    EXPECT_FALSE(manager.createTap(kPID, std::nullopt));
    EXPECT_EQ(sim.callCount(SimulatedCall::createIOProcID), 1u);
    EXPECT_EQ(sim.callCount(SimulatedCall::destroyIOProcID), 1u);
}

// The rate and channel count a tap's record runs at (its stages are made at that rate and follow
// it, see TapStateTest), as its recordings show them: read from an empty recording in mode "both",
// whose two files must agree and are then deleted. Absent when the tap cannot record.
std::optional<std::pair<double, int>> recordedFormat(TapManagerScene& scene, platform::ProcessID pid) {
    // A per-pid folder of its own, separate from the fixture's, deleted before returning.
    const auto folder =
        std::filesystem::temp_directory_path() / ("tessaphone-recorded-format-" + std::to_string(::getpid()));
    // Stopping at once and running the executor until idle finishes both files, so they can be
    // read back.
    const auto files = scene.manager->startRecording(pid, "Probe", RecordingFormat::wav, folder, RecordingMode::both);
    scene.manager->stopRecording(pid);
    scene.executor.runUntilIdle();
    std::optional<std::pair<double, int>> format;
    if (files.wet && files.dry) {
        const auto wet = recordtest::readWav(*files.wet);
        const auto dry = recordtest::readWav(*files.dry);
        EXPECT_EQ(wet.sampleRate, dry.sampleRate) << "both recorders run at the record's rate";
        EXPECT_EQ(wet.channels, dry.channels);
        // Only a readable processed file yields a format; otherwise the result stays empty.
        if (wet.ok) format = std::make_pair(double(wet.sampleRate), wet.channels);
    }
    std::filesystem::remove_all(folder);
    return format;
}

// rate and channels are given to the simulated tap; the expected pair is what the record ends up
// using.
struct FormatCase {
    std::string name;
    double rate;
    std::uint32_t channels;
    double expectedRate;
    int expectedChannels;
};

class AudioTapManagerFormatTest : public ::testing::TestWithParam<FormatCase> {};

// A format whose rate is not finite and positive, or that has no channels, would give the stages
// NaN coefficients: it counts as unreadable and the record keeps 48000 Hz and 2 channels.
TEST_P(AudioTapManagerFormatTest, KeepsTheDefaultsUnlessTheFormatIsUsable) {
    const auto& c = GetParam();
    platform::SimulatedAudioSystem::Options options;
    // The simulator reports this float32 format for the tap. Each case builds its own scene with
    // these options, not the fixture's.
    options.tapFormat = platform::AudioStreamBasicDescription::float32(c.rate, c.channels);
    TapManagerScene scene(options);
    ASSERT_TRUE(scene.manager->createTap(kPID, std::nullopt));
    EXPECT_EQ(recordedFormat(scene, kPID), std::make_pair(c.expectedRate, c.expectedChannels)) << c.name;
    // The format counts as usable when it came through unchanged; only then is "Tap format: "
    // logged, once. Usable (44100, 2) logs one line, while NaNRate is expected at 48000 and so
    // logs none.
    const bool usable = c.expectedRate == c.rate && c.expectedChannels == int(c.channels);
    EXPECT_EQ(scene.countLines("Tap format: "), usable ? 1u : 0u);
    // Stages are built with the record's rate, which they leave as it is, and must produce finite
    // samples.
    scene.manager->setEQ(kPID, 2, 6.0f);
    scene.manager->setLimiterEnabled(kPID, true);
    scene.manager->setNormalizationEnabled(kPID, true);
    scene.manager->setCrossfeed(kPID, 0.5f);
    scene.manager->setCompressor(kPID, dsp::CompressorPreset::music());
    // Creating every stage must leave the record's rate and channels as they were.
    EXPECT_EQ(recordedFormat(scene, kPID), std::make_pair(c.expectedRate, c.expectedChannels)) << c.name;
    scene.render(kPID, 5, 0.25f);
    // Five renders at 0.25 through all the stages must give a finite, nonzero peak.
    EXPECT_TRUE(std::isfinite(scene.manager->getAudioLevel(kPID)->peak));
    EXPECT_GT(scene.manager->getAudioLevel(kPID)->peak, 0.0f);
}

// Each bad rate (NaN, infinity, zero, negative) falls back to 48000 Hz with 2 channels.
INSTANTIATE_TEST_SUITE_P(Formats, AudioTapManagerFormatTest,
                         ::testing::Values(FormatCase{"Usable", 44100, 2, 44100, 2},
                                           FormatCase{"NaNRate", std::numeric_limits<double>::quiet_NaN(), 2, 48000, 2},
                                           FormatCase{"InfiniteRate", std::numeric_limits<double>::infinity(), 2, 48000, 2},
                                           FormatCase{"ZeroRate", 0, 2, 48000, 2},
                                           FormatCase{"NegativeRate", -44100, 2, 48000, 2}),
                         [](const auto& info) { return info.param.name; });

// The simulated tap always reports a stereo mixdown, so the channel rule is checked directly.
TEST(AudioTapManagerFormatRuleTest, NeedsAFinitePositiveRateAndChannels) {
    using Format = platform::AudioStreamBasicDescription;
    // isUsableTapFormat is static, so it can be checked without a tap, including mono and
    // zero-channel formats.
    EXPECT_TRUE(AudioTapManager::isUsableTapFormat(Format::float32(44100, 2)));
    EXPECT_TRUE(AudioTapManager::isUsableTapFormat(Format::float32(96000, 1)));
    EXPECT_FALSE(AudioTapManager::isUsableTapFormat(Format::float32(44100, 0)));
    EXPECT_FALSE(AudioTapManager::isUsableTapFormat(Format::float32(0, 2)));
    EXPECT_FALSE(AudioTapManager::isUsableTapFormat(Format::float32(-1, 2)));
    EXPECT_FALSE(AudioTapManager::isUsableTapFormat(Format::float32(std::numeric_limits<double>::quiet_NaN(), 2)));
    EXPECT_FALSE(AudioTapManager::isUsableTapFormat(Format::float32(std::numeric_limits<double>::infinity(), 2)));
}

// A graph settles the tap's format only once it runs: until then the stages run at the rate of
// the device that plays the tap, and once audio has flowed they move to the tap's own rate.
TEST_F(AudioTapManagerTest, UnreadableTapFormatTakesTheDeviceRateUntilTheFormatIsKnown) {
    // The default output becomes a 44100 Hz device; runUntilIdle lets the manager register the
    // change before createTap.
    sim.setDefaultOutputDevice(scene.addDevice("usb-dac", "USB DAC", platform::kAudioDeviceTransportTypeUSB, 44100));
    scene.executor.runUntilIdle();
    // One failed format read makes the format unknown at creation, so the stages take the 44100 Hz
    // rate of the output device.
    sim.failCall(SimulatedCall::tapFormat, platform::kAudioHardwareNotRunningError, platform::kAudioObjectUnknown, 1);
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    EXPECT_EQ(recordedFormat(scene, kPID), std::make_pair(44100.0, 2));
    EXPECT_FALSE(logged("Tap format: "));

    manager.setEQ(kPID, 2, 6.0f);
    manager.setLimiterEnabled(kPID, true);
    manager.setNormalizationEnabled(kPID, true);
    manager.setCrossfeed(kPID, 0.5f);
    manager.setCompressor(kPID, dsp::CompressorPreset::music());
    EXPECT_EQ(recordedFormat(scene, kPID), std::make_pair(44100.0, 2));

    // After one render and one report interval, the format is read again and found at 48000 Hz, 2
    // channels. It is logged once and the stages are rebuilt at that rate.
    scene.render(kPID, 1);
    scene.executor.advance(AudioTapManager::kFirstCycleReportInterval);
    EXPECT_EQ(recordedFormat(scene, kPID), std::make_pair(48000.0, 2));
    EXPECT_EQ(scene.countLines("Tap format: 48000.000000Hz, 2ch"), 1u);
    // Settings survive the rebuild.
    EXPECT_EQ(manager.getEQ(kPID)->gains[2], 6.0f);
    EXPECT_EQ(manager.getCrossfeed(kPID), 0.5f);
    EXPECT_EQ(manager.getCompressor(kPID), dsp::CompressorPreset::music());
    EXPECT_TRUE(manager.isLimiterEnabled(kPID));

    scene.render(kPID, 5, 0.25f);
    EXPECT_TRUE(std::isfinite(manager.getAudioLevel(kPID)->peak));
    EXPECT_GT(manager.getAudioLevel(kPID)->peak, 0.0f);
}

// Both reads fail on every call, so neither creation nor the report after the first cycle finds a
// rate: 48000 Hz and 2 channels stay.
TEST_F(AudioTapManagerTest, UnreadableTapFormatAndDeviceRateKeepTheDefaults) {
    sim.failCall(SimulatedCall::tapFormat, platform::kAudioHardwareUnknownPropertyError);
    sim.failCall(SimulatedCall::nominalSampleRate, platform::kAudioHardwareUnknownPropertyError);
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    EXPECT_EQ(recordedFormat(scene, kPID), std::make_pair(48000.0, 2));
    scene.render(kPID, 1);
    scene.executor.advance(AudioTapManager::kFirstCycleReportInterval);
    EXPECT_EQ(recordedFormat(scene, kPID), std::make_pair(48000.0, 2));
    EXPECT_FALSE(logged("Tap format: "));
}

TEST_F(AudioTapManagerTest, VolumeIsClampedAndUnmutes) {
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    // Each pair is (given, stored): 3.0 is clamped to 2.0, -1.0 to 0.0, and 0.7 is kept. Every
    // setVolume also clears the mute set just before it.
    for (auto [given, stored] : {std::pair{3.0f, 2.0f}, {-1.0f, 0.0f}, {0.7f, 0.7f}}) {
        manager.setMuted(kPID, true);
        manager.setVolume(kPID, given);
        EXPECT_EQ(manager.getVolume(kPID), stored);
        EXPECT_FALSE(manager.isMuted(kPID));
    }
    // Balance is clamped at -1, and stereo width is clamped at 2.5.
    manager.setBalance(kPID, -4.0f);
    EXPECT_EQ(manager.getBalance(kPID), -1.0f);
    manager.setStereoWidth(kPID, 9.0f);
    EXPECT_EQ(manager.getStereoWidth(kPID), 2.5f);
}

// Pid 4321 was never tapped, so every setter does nothing. Each getter gives its neutral answer:
// an empty or false value, zero, or an empty RecordingFiles. Nothing reaches the simulator.
TEST_F(AudioTapManagerTest, OperationsWithoutATapChangeNothingAndReturnTheNeutralValue) {
    const platform::ProcessID none = 4321;
    manager.setVolume(none, 0.5f);
    manager.setMuted(none, true);
    manager.setEQ(none, 1, 3.0f);
    manager.setCompressor(none, dsp::CompressorPreset::music());
    manager.setLimiterEnabled(none, true);
    manager.setNormalizationEnabled(none, true);
    manager.setCrossfeed(none, 0.5f);
    manager.removeTap(none);
    manager.removeAllTaps();
    EXPECT_FALSE(manager.hasTap(none));
    EXPECT_FALSE(manager.getVolume(none));
    EXPECT_FALSE(manager.isMuted(none));
    EXPECT_FALSE(manager.routeToDevice(none, std::nullopt));
    EXPECT_FALSE(manager.getOutputDeviceUID(none));
    EXPECT_FALSE(manager.getEQ(none));
    EXPECT_FALSE(manager.getAudioLevel(none));
    EXPECT_FALSE(manager.getBalance(none));
    EXPECT_FALSE(manager.isNoiseGateOpen(none));
    EXPECT_FALSE(manager.getCompressor(none));
    EXPECT_FALSE(manager.getCompressorGainReduction(none));
    EXPECT_EQ(manager.startRecording(none, "App", RecordingFormat::wav, directory, RecordingMode::both), RecordingFiles{});
    EXPECT_EQ(manager.stopRecording(none), RecordingFiles{});
    EXPECT_FALSE(manager.isRecording(none));
    EXPECT_EQ(manager.recordingDuration(none), 0.0);
    EXPECT_EQ(manager.getCallbackCount(none), 0u);
    EXPECT_FALSE(manager.getDiagnostics(none));
    EXPECT_FALSE(manager.isLimiterEnabled(none));
    EXPECT_FALSE(manager.isNormalizationEnabled(none));
    EXPECT_FALSE(manager.getNormalizationGain(none));
    EXPECT_FALSE(manager.getStereoWidth(none));
    EXPECT_EQ(manager.getCrossfeed(none), 0.0f);
    EXPECT_TRUE(sim.taps().empty());
}

// No equaliser exists before the first gain. Band 3's 20 dB is clamped to 12, band 10 lies outside
// bands 0 to 9 and changes nothing, and the other nine gains read 0.
TEST_F(AudioTapManagerTest, EqualiserExistsOnlyAfterTheFirstGain) {
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    EXPECT_FALSE(manager.getEQ(kPID));
    manager.setEQ(kPID, 3, 20.0f);
    manager.setEQ(kPID, 10, 5.0f);
    auto preset = manager.getEQ(kPID);
    ASSERT_TRUE(preset);
    std::vector<float> expected(10, 0.0f);
    expected[3] = 12.0f;
    EXPECT_EQ(preset->gains, expected);
}

// The music preset gives three gain-reduction readings, and off removes the stage. A two-band
// preset still creates the stage, so it reads as off rather than empty.
TEST_F(AudioTapManagerTest, CompressorIsCreatedByAPresetThatIsOnAndRemovedByOneThatIsOff) {
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    EXPECT_FALSE(manager.getCompressor(kPID));

    manager.setCompressor(kPID, dsp::CompressorPreset::music());
    EXPECT_EQ(manager.getCompressor(kPID), dsp::CompressorPreset::music());
    EXPECT_EQ(manager.getCompressorGainReduction(kPID)->size(), 3u);

    manager.setCompressor(kPID, dsp::CompressorPreset::off());
    EXPECT_FALSE(manager.getCompressor(kPID));
    EXPECT_FALSE(manager.getCompressorGainReduction(kPID));

    // Two bands: not a preset the compressor takes, so it is created with its "off" settings.
    dsp::CompressorPreset twoBands = dsp::CompressorPreset::music();
    twoBands.bands.resize(2);
    twoBands.bands[0].ratio = 2.0f;
    manager.setCompressor(kPID, twoBands);
    EXPECT_EQ(manager.getCompressor(kPID), dsp::CompressorPreset::off());
}

// 0.005 is below the creation threshold and reads 0, while 0.5 creates the stage. After that, 0
// and 0.005 are both stored as given, and 4.0 is clamped to 1.0.
TEST_F(AudioTapManagerTest, CrossfeedIsCreatedAboveItsThresholdAndThenKept) {
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    manager.setCrossfeed(kPID, 0.005f);
    EXPECT_EQ(manager.getCrossfeed(kPID), 0.0f);
    manager.setCrossfeed(kPID, 0.5f);
    EXPECT_EQ(manager.getCrossfeed(kPID), 0.5f);
    manager.setCrossfeed(kPID, 0.0f);
    EXPECT_EQ(manager.getCrossfeed(kPID), 0.0f);
    // Kept: a small amount now reaches the existing stage.
    manager.setCrossfeed(kPID, 0.005f);
    EXPECT_EQ(manager.getCrossfeed(kPID), 0.005f);
    manager.setCrossfeed(kPID, 4.0f);
    EXPECT_EQ(manager.getCrossfeed(kPID), 1.0f);
}

// The normaliser gain is absent until first enabled and 0 right after. Switching off resets it to
// 0, and it stays 0 because the stage no longer runs.
TEST_F(AudioTapManagerTest, LimiterAndNormaliserAreCreatedOnFirstEnableAndKept) {
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    EXPECT_FALSE(manager.getNormalizationGain(kPID));
    manager.setNormalizationEnabled(kPID, true);
    manager.setLimiterEnabled(kPID, true);
    EXPECT_TRUE(manager.isNormalizationEnabled(kPID));
    EXPECT_TRUE(manager.isLimiterEnabled(kPID));
    EXPECT_EQ(manager.getNormalizationGain(kPID), 0.0f);
    // A constant signal has no K-weighted level, so the gain ramps up.
    scene.render(kPID, 100, 0.25f);
    ASSERT_GT(*manager.getNormalizationGain(kPID), 1.0f);

    manager.setNormalizationEnabled(kPID, false);
    manager.setLimiterEnabled(kPID, false);
    EXPECT_FALSE(manager.isNormalizationEnabled(kPID));
    EXPECT_FALSE(manager.isLimiterEnabled(kPID));
    EXPECT_EQ(manager.getNormalizationGain(kPID), 0.0f) << "the normaliser is kept and reset after switching off";
    scene.render(kPID, 10, 0.25f);
    EXPECT_EQ(manager.getNormalizationGain(kPID), 0.0f) << "and not run while off";
}

// With no gate the reading is open. Enabled at -20 dB, twelve renders at 0.001 (that is -60 dBFS)
// close it.
TEST_F(AudioTapManagerTest, NoiseGateReadsOpenWhileDisabled) {
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    EXPECT_EQ(manager.isNoiseGateOpen(kPID), true);
    manager.setNoiseGate(kPID, true, -20.0f);
    scene.render(kPID, 12, 0.001f);
    EXPECT_EQ(manager.isNoiseGateOpen(kPID), false);

    manager.setNoiseGate(kPID, false, -20.0f);
    EXPECT_EQ(manager.isNoiseGateOpen(kPID), true);
    // Switching off reopened the gate, so switching on again starts open.
    manager.setNoiseGate(kPID, true, -20.0f);
    EXPECT_EQ(manager.isNoiseGateOpen(kPID), true);
}

// Mode "original" gives only the raw file, whose name contains "<name>_original_".
TEST_F(AudioTapManagerTest, OriginalModeRecordsTheRawSignalUntilStopped) {
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    auto files = manager.startRecording(kPID, "Player", RecordingFormat::wav, directory, RecordingMode::original);
    EXPECT_FALSE(files.wet);
    ASSERT_TRUE(files.dry);
    EXPECT_NE(files.dry->filename().string().find("Player_original_"), std::string::npos);
    EXPECT_TRUE(manager.isRecording(kPID));

    // The duration follows the executor's simulated clock: a 2-second advance reads as 2.0.
    scene.executor.advance(2.0);
    EXPECT_NEAR(manager.recordingDuration(kPID), 2.0, 1e-6);

    // The stop returns the same path and resets the duration to 0.
    auto stopped = manager.stopRecording(kPID);
    EXPECT_EQ(stopped.dry, files.dry);
    EXPECT_FALSE(stopped.wet);
    EXPECT_FALSE(manager.isRecording(kPID));
    EXPECT_EQ(manager.recordingDuration(kPID), 0.0);
}

// Mode "both" gives a processed file and an original file, and the stop returns that same pair.
TEST_F(AudioTapManagerTest, BothModeStartsTwoNamedFiles) {
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    auto files = manager.startRecording(kPID, "Player", RecordingFormat::wav, directory, RecordingMode::both);
    ASSERT_TRUE(files.wet);
    ASSERT_TRUE(files.dry);
    EXPECT_NE(files.wet->filename().string().find("Player_processed_"), std::string::npos);
    EXPECT_NE(files.dry->filename().string().find("Player_original_"), std::string::npos);
    EXPECT_TRUE(manager.isRecording(kPID));
    auto stopped = manager.stopRecording(kPID);
    EXPECT_EQ(stopped, files);
}

// Half a recording in mode "both" would be reported as running while its duration and time
// limit follow the recorder that failed: the one that started is stopped and nothing is reported.
TEST_F(AudioTapManagerTest, BothModeWithOneRecorderFailingStartsNothing) {
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    // The raw recorder is busy (a recording of the original alone runs), so its start in mode
    // "both" fails.
    ASSERT_TRUE(manager.startRecording(kPID, "Busy", RecordingFormat::wav, directory, RecordingMode::original).dry);

    // With the raw recorder busy, the whole start fails and returns no paths.
    auto files = manager.startRecording(kPID, "Player", RecordingFormat::wav, directory, RecordingMode::both);
    EXPECT_EQ(files, RecordingFiles{});
    // What is reported now is the processed recorder's state.
    EXPECT_FALSE(manager.isRecording(kPID)) << "the processed recorder that did start was stopped";
    EXPECT_EQ(manager.recordingDuration(kPID), 0.0);

    // The processed file is found by scanning the folder, since the failed start returned no
    // paths.
    std::optional<std::filesystem::path> processed;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().filename().string().find("Player_processed_") != std::string::npos) processed = entry.path();
    ASSERT_TRUE(processed) << "the processed recorder did start its file";
    scene.executor.runUntilIdle();
    EXPECT_FALSE(std::filesystem::exists(*processed)) << "its empty file is deleted after the final drain";
    // The stop returns the busy recording's path, so that recording kept running through the
    // failed start.
    const auto busy = manager.stopRecording(kPID).dry;
    scene.executor.runUntilIdle();
    ASSERT_TRUE(busy);
    EXPECT_TRUE(std::filesystem::exists(*busy)) << "the other recorder's file is not touched";
}

// Bytes the process holds on the heap, mapped blocks included: a recorder's ring (a megabyte)
// shows in it.
std::size_t heapBytesInUse() {
    // glibc's mallinfo2: uordblks counts bytes in allocated chunks and hblkhd bytes in mmapped
    // blocks.
    const auto info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A tap holds no recorder ring until it records, and gives both back once the recording's files
// are finished; what the callback produced between the start and the stop is all in the files.
TEST_F(AudioTapManagerTest, RecorderRingsExistOnlyWhileATapRecords) {
    // The size of one recorder's float ring. The checks use half of it as slack, so small
    // unrelated allocations cannot flip them.
    constexpr std::size_t ringBytes = AudioRecorder::bufferCapacity * sizeof(float);
    const std::size_t withoutTap = heapBytesInUse();
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    // The baseline is measured after the tap has already run five cycles.
    scene.render(kPID, 5, 0.5f, 480);
    const std::size_t idle = heapBytesInUse();
    EXPECT_LT(idle, withoutTap + ringBytes / 2) << "a tap that never recorded";

    auto files = manager.startRecording(kPID, "Player", RecordingFormat::wav, directory, RecordingMode::both);
    ASSERT_TRUE(files.wet && files.dry);
    // Starting in mode "both" adds at least two rings.
    EXPECT_GE(heapBytesInUse(), idle + 2 * ringBytes) << "both recorders hold a ring";
    // Three rounds of 100 renders, with the executor advanced one second per round while the
    // recording runs.
    for (int second = 0; second < 3; ++second) {
        scene.render(kPID, 100, 0.25f, 480);
        scene.executor.advance(1.0);
    }
    scene.render(kPID, 7, 0.25f, 480);  // still in the rings at the stop
    EXPECT_EQ(manager.stopRecording(kPID), files);
    scene.render(kPID, 5, 0.5f, 480);
    scene.executor.runUntilIdle();
    EXPECT_LT(heapBytesInUse(), idle + ringBytes / 2) << "both rings are given back";

    for (const auto& file : {*files.wet, *files.dry}) {
        auto recorded = recordtest::readWav(file);
        ASSERT_TRUE(recorded.ok) << file;
        // 3 × 100 + 7 = 307 renders of 480 frames each. The 0.5 renders before the start and after
        // the stop must be absent, so the maximum sample stays at 0.25.
        EXPECT_EQ(recorded.frames, 307 * 480) << file.filename();
        EXPECT_NEAR(*std::max_element(recorded.samples.begin(), recorded.samples.end()), 0.25f, 1e-4)
            << file.filename() << ": nothing from before the start or after the stop";
    }
}

// The tap goes while the callback still plays it (its process returns to its own output without
// falling silent in between); the callback stops before its device goes, and a running recording
// is finished (its last samples written) before the recorders are released.
TEST_F(AudioTapManagerTest, RemoveTapReleasesTheTapBeforeStoppingTheCallbackAndTheRecording) {
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    const auto device = *manager.mixDeviceID(kPID);
    const auto tap = *scene.tapOf(kPID);
    auto files = manager.startRecording(kPID, "Player", RecordingFormat::wav, directory, RecordingMode::processed);
    ASSERT_TRUE(files.wet);
    scene.render(kPID, 10, 0.25f, 480);
    // The log is cleared so that only removeTap's calls are checked.
    sim.clearCallLog();

    manager.removeTap(kPID);
    // Runs the work removeTap deferred before the call log and the file are read.
    scene.executor.runUntilIdle();

    using Step = std::pair<SimulatedCall, platform::AudioObjectID>;
    std::vector<Step> order;
    // Keeps only the four teardown calls, in the order they were made.
    for (const auto& record : sim.callLog())
        if (record.call == SimulatedCall::deviceStop || record.call == SimulatedCall::destroyIOProcID ||
            record.call == SimulatedCall::destroyProcessTap || record.call == SimulatedCall::destroyAggregateDevice)
            order.emplace_back(record.call, record.object);
    EXPECT_EQ(order, (std::vector<Step>{{SimulatedCall::destroyProcessTap, tap},
                                        {SimulatedCall::deviceStop, device},
                                        {SimulatedCall::destroyIOProcID, device},
                                        {SimulatedCall::destroyAggregateDevice, device}}));
    EXPECT_TRUE(sim.taps().empty());
    EXPECT_TRUE(sim.aggregateDevices().empty());
    EXPECT_FALSE(manager.hasTap(kPID));
    EXPECT_TRUE(logged("Removed tap for PID 1234"));

    auto recorded = recordtest::readWav(*files.wet);
    ASSERT_TRUE(recorded.ok);
    // All 10 × 480 = 4800 frames reached the file, though the recording was ended only by
    // removeTap.
    EXPECT_EQ(recorded.frames, 10 * 480) << "every frame the callback produced reached the file";
}

TEST_F(AudioTapManagerTest, RemoveAllTapsRemovesEveryTap) {
    // A second process object, so that two taps exist.
    sim.addProcess(2000);
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    ASSERT_TRUE(manager.createTap(2000, std::nullopt));
    manager.removeAllTaps();
    EXPECT_FALSE(manager.hasTap(kPID));
    EXPECT_FALSE(manager.hasTap(2000));
    EXPECT_TRUE(sim.taps().empty());
    EXPECT_TRUE(sim.aggregateDevices().empty());
}

// Renders alone log nothing. After one report interval the buffer line appears once, and later
// renders plus another second add no second line.
TEST_F(AudioTapManagerTest, FirstCycleIsLoggedOnceFromTheMainThread) {
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    scene.render(kPID, 3);
    EXPECT_EQ(scene.countLines("Audio buffers: "), 0u) << "the callback itself never logs";
    scene.executor.advance(AudioTapManager::kFirstCycleReportInterval);
    EXPECT_EQ(scene.countLines("Audio buffers: in=1024samp/2ch out=1024samp/2ch bufs=1in/1out"), 1u);
    scene.render(kPID, 3);
    scene.executor.advance(1.0);
    EXPECT_EQ(scene.countLines("Audio buffers: "), 1u);
}

TEST_F(AudioTapManagerTest, EachAggregateGetsAFreshUnbiasedRandomSuffix) {
    // The largest 32-bit value is never used: it is drawn again.
    sim.queueRandomValues({0xFFFFFFFFu, 17u, 99u});
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    EXPECT_EQ(scene.aggregateOf(kPID)->uid, "com.quillmere.tessaphone.agg.1234.17");
    manager.removeTap(kPID);
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    EXPECT_EQ(scene.aggregateOf(kPID)->uid, "com.quillmere.tessaphone.agg.1234.99");
}

// deviceName and transport describe the default output; decoupled says whether the manager should
// watch it directly.
struct BluetoothCase {
    std::string name;
    std::string deviceName;
    std::uint32_t transport;
    bool decoupled;
};

class AudioTapManagerBluetoothTest : public AudioTapManagerTest, public ::testing::WithParamInterface<BluetoothCase> {};

// Only classic or LE Bluetooth outputs log the device line. Cases marked decoupled log
// "apple_product=false", get the direct line and are watched. The USB case logs nothing whatever
// its name.
TEST_P(AudioTapManagerBluetoothTest, WatchesOnlyBluetoothOutputsThatAreNoAppleProduct) {
    const auto& c = GetParam();
    const auto output = scene.addDevice("bt-out", c.deviceName, c.transport);
    sim.setDefaultOutputDevice(output);
    // Lets the manager register the new default output before the tap is created.
    scene.executor.runUntilIdle();
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));

    const bool bluetooth = c.transport == platform::kAudioDeviceTransportTypeBluetooth ||
                           c.transport == platform::kAudioDeviceTransportTypeBluetoothLE;
    EXPECT_EQ(scene.countLines("🎧 BT device: bt-out name="), bluetooth ? 1u : 0u);
    if (bluetooth) {
        EXPECT_EQ(scene.countLines(std::string(" apple_product=") + (c.decoupled ? "false" : "true") +
                                   " decoupled=" + (c.decoupled ? "true" : "false") + "\n"),
                  1u);
    }
    EXPECT_EQ(scene.countLines("🔵 BT direct: output=bt-out deviceID=" + std::to_string(output) + "\n"),
              c.decoupled ? 1u : 0u);

    // A watched output is caught by its id when it goes.
    sim.removeDevice(output);
    scene.executor.runUntilIdle();
    EXPECT_EQ(scene.countLines("⚠️ BT device " + std::to_string(output) + " disconnected for PID 1234\n"),
              c.decoupled ? 1u : 0u)
        << c.name;
}

// Two Bluetooth outputs not decoupled, two decoupled (classic and LE), and one USB output.
INSTANTIATE_TEST_SUITE_P(
    Outputs, AudioTapManagerBluetoothTest,
    ::testing::Values(BluetoothCase{"AirPods", "Kim's AIRPODS Pro", platform::kAudioDeviceTransportTypeBluetooth, false},
                      BluetoothCase{"Beats", "Beats Flex", platform::kAudioDeviceTransportTypeBluetoothLE, false},
                      BluetoothCase{"Speaker", "JBL Flip 5", platform::kAudioDeviceTransportTypeBluetooth, true},
                      BluetoothCase{"LowEnergySpeaker", "Soundcore", platform::kAudioDeviceTransportTypeBluetoothLE, true},
                      BluetoothCase{"UsbNamedAirPods", "AirPods dock", platform::kAudioDeviceTransportTypeUSB, false}),
    [](const auto& info) { return info.param.name; });

// The aggregate starts at 48000 Hz against a 44100 Hz output. The 3900 Hz difference is over 1 Hz,
// so the aggregate is set to 44100 Hz and the match is logged as succeeding.
TEST_F(AudioTapManagerTest, AggregateRateFollowsTheOutputWhenTheyDifferByMoreThanOneHertz) {
    const auto usb = scene.addDevice("usb", "USB DAC", platform::kAudioDeviceTransportTypeUSB, 44100);
    sim.setDefaultOutputDevice(usb);
    scene.executor.runUntilIdle();
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    EXPECT_EQ(sim.nominalSampleRate(*manager.mixDeviceID(kPID)).value, 44100.0);
    EXPECT_EQ(scene.countLines("🔬 rates: agg=48000.0Hz out=44100.0Hz uid=usb bt=false\n"), 1u);
    EXPECT_EQ(scene.countLines("  rate match: ✅\n"), 1u);
}

// 48000.5 Hz is within 1 Hz of the aggregate's 48000 Hz, so the rate is never set and no match
// line is logged.
TEST_F(AudioTapManagerTest, AggregateRateIsLeftAloneWithinOneHertz) {
    const auto usb = scene.addDevice("usb", "USB DAC", platform::kAudioDeviceTransportTypeUSB, 48000.5);
    sim.setDefaultOutputDevice(usb);
    scene.executor.runUntilIdle();
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    EXPECT_EQ(sim.callCount(SimulatedCall::setNominalSampleRate), 0u);
    EXPECT_EQ(scene.countLines("out=48000.5Hz"), 1u);
    EXPECT_EQ(scene.countLines("rate match"), 0u);
}

// Setting the rate fails on every call: the status is logged, and createTap still returns true.
TEST_F(AudioTapManagerTest, FailedRateMatchIsLoggedAndTheTapStillPlays) {
    const auto usb = scene.addDevice("usb", "USB DAC", platform::kAudioDeviceTransportTypeUSB, 44100);
    sim.setDefaultOutputDevice(usb);
    scene.executor.runUntilIdle();
    sim.failCall(SimulatedCall::setNominalSampleRate, platform::kAudioHardwareIllegalOperationError);
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    EXPECT_EQ(scene.countLines("  rate match: ⚠️ err " + std::to_string(platform::kAudioHardwareIllegalOperationError)),
              1u);
}

// With no default output, creation stops before any tap or aggregate exists.
TEST_F(AudioTapManagerTest, NoDefaultOutputCreatesNothing) {
    sim.setDefaultOutputDevice(platform::kAudioObjectUnknown);
    scene.executor.runUntilIdle();
    EXPECT_FALSE(manager.createTap(kPID, std::nullopt));
    EXPECT_TRUE(logged("Could not get default output device UID"));
    EXPECT_TRUE(sim.taps().empty());
    EXPECT_TRUE(sim.aggregateDevices().empty());
}

// The manager installs two system listeners, for the device list and for the default output. A
// notice that the default changed, while it is still "speakers", logs no change.
TEST_F(AudioTapManagerTest, TeardownRemovesListenersAndTaps) {
    ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    EXPECT_EQ(sim.listenerCount(platform::kAudioObjectSystemObject, platform::kDeviceListAddress), 1u);
    EXPECT_EQ(sim.listenerCount(platform::kAudioObjectSystemObject, platform::kDefaultOutputAddress), 1u);
    EXPECT_TRUE(logged("🎧 Listeners: devices=✅ default=✅\n"));
    // It knows the default output from its start: a notice that changes nothing is no change.
    sim.notify(platform::kAudioObjectSystemObject, platform::kDefaultOutputAddress);
    scene.executor.runUntilIdle();
    EXPECT_FALSE(logged("🔊 Default output changed")) << "the default output it knows is speakers";
    // Destroying the manager by itself removes every listener, tap and aggregate device.
    scene.manager.reset();
    EXPECT_EQ(sim.listenerCount(), 0u);
    EXPECT_TRUE(sim.taps().empty());
    EXPECT_TRUE(sim.aggregateDevices().empty());
}

}  // namespace
}  // namespace tessaphone::engine
