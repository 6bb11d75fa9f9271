// The level loop: published levels and activity times, the compressor and normaliser meters, the
// stall check over thousands of ticks, and process statistics read from /proc.

#include "support/ScriptedMixerTest.h"

#include "control/AppRecords.h"
#include "control/LevelMonitor.h"
#include "control/RecordingControl.h"
#include "support/FakeProc.h"
#include "support/RecordViews.h"

#include <QObject>

#include <csignal>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessaphone::control {
namespace {

using testing::FakeProc;
using testing::RoleChanges;

using testing::lastActiveSeconds;
using testing::secondsSinceEpoch;
using testing::valuesOf;

using testing::makeApp;
using testing::ScriptedMixerTest;

constexpr int kTicksPerCheck = 480;

class LevelsTest : public ScriptedMixerTest {
protected:
    MixerViewModel& makeWithTaps(const std::vector<engine::AudioApp>& apps) {
        auto& m = makeScripted();
        std::vector<platform::ProcessID> pids;
        for (const auto& app : apps) pids.push_back(app.pid);
        listAndTap(apps, pids);
        engine->calls().clear();
        return m;
    }
    long recreations(platform::ProcessID pid) { return countOf("createTap " + std::to_string(pid) + " none"); }
};

// ---- Levels and activity ------------------------------------------------------------------------

TEST_F(LevelsTest, OnlyAPeakAboveTheActivityLevelRecordsActivity) {
    struct Case {
        float peak;
        bool active;
    };
    const Case cases[] = {{0.0f, false}, {0.005f, false}, {0.0051f, true}, {0.8f, true}};
    auto& m = makeWithTaps({makeApp(10, "Alpha")});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.peak);
        const std::optional<double> before = lastActiveSeconds(m, 10);
        engine->levels[10] = {0.001f, c.peak};
        levelTick();  // time moves on: a tick that records activity records a new time
        if (c.active) EXPECT_EQ(lastActiveSeconds(m, 10), secondsSinceEpoch(clock.wallNow()));
        else EXPECT_EQ(lastActiveSeconds(m, 10), before);
    }
}

TEST_F(LevelsTest, LastActivityStaysAtTheLastLoudTickAndAgesOutOfTheRecentWindow) {
    auto& m = makeWithTaps({makeApp(10, "Alpha")});
    engine->levels[10] = {0.1f, 0.3f};
    executor.advance(5);  // slow ticks (no window) keep the time current
    ASSERT_TRUE(lastActiveSeconds(m, 10));
    const double loud = *lastActiveSeconds(m, 10);
    EXPECT_LE(secondsSinceEpoch(clock.wallNow()) - loud, 0.125);

    engine->levels[10] = {0.0f, 0.0f};
    executor.advance(59);
    EXPECT_EQ(lastActiveSeconds(m, 10), loud);
    const auto age = [&] { return secondsSinceEpoch(clock.wallNow()) - loud; };
    EXPECT_LT(age(), MixerViewModel::recentActivityWindow);
    EXPECT_TRUE(m.isRecentlyActive(10));
    executor.advance(1.5);
    EXPECT_EQ(lastActiveSeconds(m, 10), loud);
    EXPECT_GE(age(), MixerViewModel::recentActivityWindow);
    EXPECT_FALSE(m.isRecentlyActive(10));
}

TEST_F(LevelsTest, LevelsArePublishedOnlyOnTicksWhereAPeakChanges) {
    auto& m = makeWithTaps({makeApp(10, "Alpha"), makeApp(20, "Beta")});
    RoleChanges peaks(m.applicationsModel(), {AppListModel::peakRole}), rms(m.applicationsModel(), {AppListModel::rmsRole});

    engine->levels[10] = {0.2f, 0.5f};
    levelTick();
    EXPECT_TRUE(peaks.takeAny());
    EXPECT_TRUE(rms.takeAny());
    EXPECT_FLOAT_EQ(valuesOf(m, &AppMixerRecord::peak).at(10), 0.5f);
    EXPECT_FLOAT_EQ(valuesOf(m, &AppMixerRecord::rms).at(10), 0.2f);

    engine->levels[10] = {0.3f, 0.5f};  // only the RMS moved
    levelTick();
    EXPECT_FALSE(peaks.takeAny());
    EXPECT_FALSE(rms.takeAny());
    EXPECT_FLOAT_EQ(valuesOf(m, &AppMixerRecord::rms).at(10), 0.2f);

    engine->levels[20] = {0.05f, 0.1f};  // another peak moved: both readings, the RMS of 10 too
    levelTick();
    EXPECT_TRUE(peaks.takeAny());
    EXPECT_TRUE(rms.takeAny());
    EXPECT_FLOAT_EQ(valuesOf(m, &AppMixerRecord::rms).at(10), 0.3f);

    // The engine lost the tap: the meter falls to 0 once, then nothing more is published.
    engine->recorder.taps.erase(10);
    levelTick();
    EXPECT_TRUE(peaks.takeAny());
    EXPECT_FLOAT_EQ(valuesOf(m, &AppMixerRecord::peak).at(10), 0.0f);
    EXPECT_FLOAT_EQ(valuesOf(m, &AppMixerRecord::rms).at(10), 0.0f);
    levelTick();
    EXPECT_FALSE(peaks.takeAny());
}

// ---- Compressor and normaliser meters -----------------------------------------------------------

TEST_F(LevelsTest, DynamicsMetersAreRebuiltWholeEveryFourthVisibleTick) {
    auto& m = makeWithTaps({makeApp(10, "Alpha"), makeApp(20, "Beta"), makeApp(30, "Gamma")});
    m.setCompressor(10, compressorToVariant(dsp::CompressorPreset::music()));
    m.setCompressor(20, compressorToVariant(dsp::CompressorPreset::vocal()));
    m.setCompressor(30, compressorToVariant(dsp::CompressorPreset::off()));
    m.setNormalizationEnabled(10, true);
    m.setNormalizationEnabled(20, true);
    engine->gainReductions[10] = {1.0f, 2.0f, 3.0f};
    engine->normalizationGains[10] = 4.5f;

    for (int tick = 1; tick <= 8; ++tick) levelTick();  // no window: never refreshed
    EXPECT_TRUE(valuesOf(m, &AppMixerRecord::gainReduction).empty());
    EXPECT_TRUE(valuesOf(m, &AppMixerRecord::normalizationGain).empty());

    m.setPopoverVisible(true);
    levelTick();  // tick 9
    EXPECT_TRUE(valuesOf(m, &AppMixerRecord::gainReduction).empty());
    for (int tick = 10; tick <= 12; ++tick) levelTick();
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::gainReduction),
              (MixerViewModel::PIDMap<std::vector<float>>{{10, {1.0f, 2.0f, 3.0f}}, {20, {0.0f, 0.0f, 0.0f}}}));
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::normalizationGain), (MixerViewModel::PIDMap<float>{{10, 4.5f}, {20, 0.0f}}));

    // Switched off: the entry goes at the next rebuild, not before.
    m.setCompressor(20, compressorToVariant(dsp::CompressorPreset::off()));
    m.setNormalizationEnabled(10, false);
    RoleChanges reductions(m.applicationsModel(), {AppListModel::gainReductionRole});
    for (int tick = 13; tick <= 15; ++tick) levelTick();
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::gainReduction).count(20), 1u);
    levelTick();  // tick 16
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::gainReduction),
              (MixerViewModel::PIDMap<std::vector<float>>{{10, {1.0f, 2.0f, 3.0f}}}));
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::normalizationGain), (MixerViewModel::PIDMap<float>{{20, 0.0f}}));
    EXPECT_EQ(reductions.count, 1);
    for (int tick = 17; tick <= 24; ++tick) levelTick();
    EXPECT_EQ(reductions.count, 1);  // unchanged values are not published again
}

// ---- Stall check --------------------------------------------------------------------------------

struct StallCase {
    const char* name;
    std::uint64_t callbacks;
    bool listed;
    bool visible;
    // Stall checks at which the input peak is above 0 (1-based); silent otherwise.
    std::set<int> audibleChecks;
    int checks;
    std::vector<int> recreatedAt;  // checks after which the tap had just been re-created
};

TEST_F(LevelsTest, StallCheckRecreatesATapAtTheSixteenthCountedStallOncePerSilence) {
    const StallCase cases[] = {
        {"callback never ran", 0, true, true, {}, 100, {16}},
        {"hidden windows: no stall check", 0, true, false, {}, 20, {}},
        {"not listed: counted but never re-created", 0, false, true, {}, 40, {}},
        {"running but fewer than 101 callbacks", 100, true, true, {}, 40, {}},
        {"running without input and never audible", 500, true, true, {}, 40, {16}},
        {"silent after audio: 40 checks forgiven, then 16 counted", 500, true, true, {1}, 120, {56}},
        {"audio after a re-creation allows the next one", 0, true, true, {20}, 60, {16, 35}},
    };
    // The level loop on its own, so that a tap can stay tapped while its process is no longer
    // listed; a re-creation is what it hands to its retap.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScriptedTapEngine taps;
        AppRecords records;
        records.setAudioApps({c.listed ? makeApp(10, "Alpha") : makeApp(99, "Other")});
        records.change(10, fieldBit(AppField::tap), [](AppMixerRecord& r) { r.tapped = true; });
        taps.recorder.taps.insert(10);
        taps.callbackCounts[10] = c.callbacks;
        RecordingControl recording{records, taps, executor};
        int check = 0;
        std::vector<int> recreatedAt;
        LevelMonitor levels{records, taps, recording, executor, clock, [&](platform::ProcessID pid) {
                                if (pid == 10) recreatedAt.push_back(check);
                            }};
        levels.setPopoverVisible(c.visible);
        const double tick = *levels.timerInterval();
        for (check = 1; check <= c.checks; ++check) {
            taps.inputPeaks[10] = c.audibleChecks.count(check) ? 0.2f : 0.0f;
            for (int step = 0; step < kTicksPerCheck; ++step) executor.advance(tick);
        }
        EXPECT_EQ(recreatedAt, c.recreatedAt);
    }
}

TEST_F(LevelsTest, StallStateAfterARecreationAndAfterAudio) {
    // Audio at the first check is forgiven for 40 silent checks, then 16 are counted; the re-created
    // tap is not counted again until it delivers audio, and its audio forgives it afresh.
    auto& m = makeWithTaps({makeApp(10, "Alpha")});
    m.setPopoverVisible(true);
    engine->callbackCounts[10] = 500;
    const std::set<int> audible{1, 57};
    std::vector<int> recreatedAt;
    for (int check = 1; check <= 140; ++check) {
        engine->inputPeaks[10] = audible.count(check) ? 0.3f : 0.0f;
        const long before = recreations(10);
        for (int tick = 0; tick < kTicksPerCheck; ++tick) levelTick();
        if (recreations(10) > before) recreatedAt.push_back(check);
    }
    EXPECT_EQ(recreatedAt, (std::vector<int>{56, 112}));
    EXPECT_TRUE(m.isTapped(10));
}

TEST_F(LevelsTest, OnTheTimerADeadTapIsRecreatedAfter128SecondsOfAVisibleWindow) {
    auto& m = makeWithTaps({makeApp(10, "Alpha")});
    m.setConsoleVisible(true);
    ASSERT_EQ(m.levelTimerInterval(), std::optional<double>(1.0 / 60.0));
    executor.advance(16 * 8.0 - 0.5);
    EXPECT_EQ(recreations(10), 0);
    executor.advance(1.0);
    EXPECT_EQ(recreations(10), 1);
    executor.advance(600);
    EXPECT_EQ(recreations(10), 1);
}

// ---- Process statistics -------------------------------------------------------------------------

TEST_F(LevelsTest, StatisticsAreSampledEverySecondOfVisibleTicksAndCPUIsTheGrowthOverTheSecond) {
    FakeProc proc;
    auto& m = makeWithTaps({makeApp(10, "Alpha")});
    m.setProcessStatsSource(proc.reader());
    proc.write(10, 100, 0, 7, 100ull << 20, 2560);

    executor.advance(0.5 / 60);  // between ticks from here on
    executor.advance(10);        // no window: no statistics
    EXPECT_TRUE(valuesOf(m, &AppMixerRecord::processStats).empty());

    m.setPopoverVisible(true);
    executor.advance(0.5 / 60);  // the faster timer starts now: keep between its ticks
    executor.advance(1);
    ASSERT_EQ(valuesOf(m, &AppMixerRecord::processStats).count(10), 1u);
    const ProcessStats first = valuesOf(m, &AppMixerRecord::processStats).at(10);
    EXPECT_EQ(first.cpuPercent, 0);  // nothing to compare with yet
    EXPECT_DOUBLE_EQ(first.memoryMB, 10.0);
    EXPECT_DOUBLE_EQ(first.virtualMemoryMB, 100.0);
    EXPECT_EQ(first.threadCount, 7);

    struct Step {
        const char* name;
        std::uint64_t userTicks, systemTicks;
        double cpu;
    };
    const Step steps[] = {
        {"half a second of CPU in one second", 130, 20, 50.0},
        {"more than eight cores is clamped", 130 + 1000, 20, 800.0},
        {"a counter that went back counts as 0", 10, 0, 0.0},
        {"idle", 10, 0, 0.0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        proc.write(10, s.userTicks, s.systemTicks, 7, 100ull << 20, 2560);
        executor.advance(1);
        EXPECT_NEAR(valuesOf(m, &AppMixerRecord::processStats).at(10).cpuPercent, s.cpu, 1e-6);
    }

    // A process that cannot be read gets no new sample: the last one stays, and the next CPU
    // figure is the growth over both seconds.
    proc.remove(10);
    executor.advance(1);
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::processStats).at(10).threadCount, 7);
    proc.write(10, 10 + 100, 0, 5, 100ull << 20, 2560);
    executor.advance(1);
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::processStats).at(10).threadCount, 5);
    EXPECT_NEAR(valuesOf(m, &AppMixerRecord::processStats).at(10).cpuPercent, 50.0, 1e-6);
}

// A child process that holds 8 MiB of touched memory until it is killed.
pid_t startChildHoldingMemory() {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        // Only system calls here: the parent has other threads.
        constexpr std::size_t kBytes = 8u << 20;
        void* memory = ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) ::_exit(1);
        for (std::size_t at = 0; at < kBytes; at += 4096) static_cast<volatile char*>(memory)[at] = 1;
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    const bool started = child > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    return started ? child : -1;
}

TEST_F(LevelsTest, StatisticsOfARealChildProcessComeFromProc) {
    const pid_t child = startChildHoldingMemory();
    ASSERT_GT(child, 0);

    auto& m = makeWithTaps({makeApp(child, "holder")});
    m.setPopoverVisible(true);
    executor.advance(1.0 + 0.5 / 60);
    executor.advance(1.0);
    const auto found = valuesOf(m, &AppMixerRecord::processStats).find(child);
    const bool sampled = found != valuesOf(m, &AppMixerRecord::processStats).end();
    const ProcessStats stats = sampled ? found->second : ProcessStats{};
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    ASSERT_TRUE(sampled);
    EXPECT_EQ(stats.threadCount, 1);
    EXPECT_GE(stats.memoryMB, 8.0);
    EXPECT_GT(stats.virtualMemoryMB, stats.memoryMB);
    EXPECT_GE(stats.cpuPercent, 0.0);
    EXPECT_LE(stats.cpuPercent, 800.0);
}

}  // namespace
}  // namespace tessaphone::control
