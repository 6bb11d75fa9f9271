// Application list refresh: publishing the list, settling vanished taps (migrate or drop),
// restoring saved taps, rebuilding dead taps, auto-tap, and what a failed discovery leaves alone.

#include "support/ScriptedMixerTest.h"
#include "support/RecordViews.h"

#include <QObject>

#include <algorithm>

namespace tessaphone::control {
namespace {

using testing::RoleChanges;

using testing::lastActiveSeconds;
using testing::pidsWhere;
using testing::valuesOf;

using testing::makeApp;
using testing::ScriptedMixerTest;

AppSettings record(float volume, bool tapped = true) {
    AppSettings s;
    s.volume = volume;
    s.isTapped = tapped;
    s.stereoWidth = 1.0f;
    return s;
}

// A record whose every setting is away from its default.
AppSettings fullRecord() {
    AppSettings s = record(0.5f);
    s.eqPreset = dsp::EQPreset(std::vector<float>{0, 0, 3.0f});
    s.balance = -0.4f;
    s.compressorPreset = dsp::CompressorPreset::vocal();
    s.limiterEnabled = true;
    s.normalizationEnabled = true;
    s.stereoWidth = 1.5f;
    s.crossfeedAmount = 0.3f;
    return s;
}

class RefreshTest : public ScriptedMixerTest {
protected:
    // A tapped process whose render callback never ran is rebuilt at this refresh.
    static constexpr int kDeadTapRefreshes = 10;
    // The stall check runs every 8 s of shown windows and re-creates a tap at its sixteenth count;
    // where the checks fall within a span depends on the ticks before it.
    static constexpr double kStallCheckSeconds = 8;
    static constexpr double kStallRetapAfterMoreThan = 14 * kStallCheckSeconds;
    static constexpr double kStallRetapWithin = 17 * kStallCheckSeconds;

    // The taps created for `pid` since the engine's calls were last cleared.
    long createdFor(platform::ProcessID pid) {
        const auto created = engine->recorder.callsNamed("createTap");
        const std::string prefix = "createTap " + std::to_string(pid) + ' ';
        return std::count_if(created.begin(), created.end(),
                             [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
    }
};

// ---- Publishing the list ------------------------------------------------------------------------

TEST_F(RefreshTest, ListIsPublishedOnlyWhenIdsCountOrPlayingFlagsChange) {
    auto& m = makeScripted();
    const std::vector<engine::AudioApp> base = {makeApp(10, "Alpha", {}, true), makeApp(20, "Beta", {}, false)};
    struct Case {
        const char* name;
        std::vector<engine::AudioApp> next;
        bool published;
    };
    auto renamed = base;
    renamed[0].name = "Alpha 2";
    renamed[1].icon = "beta-icon";
    const Case cases[] = {
        {"same list", base, false},
        {"names and icons changed", renamed, false},
        {"order changed", {base[1], base[0]}, false},
        {"one starts playing", {base[0], makeApp(20, "Beta", {}, true)}, true},
        {"one stops playing", {makeApp(10, "Alpha", {}, false), base[1]}, true},
        {"one more", {base[0], base[1], makeApp(30, "Gamma")}, true},
        {"same count, other pid", {base[0], makeApp(21, "Beta", {}, false)}, true},
        {"empty", {}, true},
    };
    RoleChanges appsChanged(m.applicationsModel(), {AppListModel::isPlayingRole, AppListModel::nameRole});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        refreshWith(base);
        appsChanged.takeAny();
        refreshWith(c.next);
        EXPECT_EQ(appsChanged.takeAny(), c.published);
        if (!c.published) {
            ASSERT_EQ(m.audioApps().size(), base.size());
            EXPECT_EQ(m.audioApps()[0].name, base[0].name);
        } else {
            EXPECT_EQ(m.audioApps().size(), c.next.size());
        }
    }
}

TEST_F(RefreshTest, DiscoveryRunsOnItsSerialQueueAndTheResultIsAppliedOnTheMainQueue) {
    auto& m = makeScripted();
    discovery->setResult(std::vector<engine::AudioApp>{makeApp(10, "Alpha")});
    m.refreshApps();
    EXPECT_EQ(discovery->callCount(), 0);  // returned at once
    EXPECT_TRUE(m.audioApps().empty());
    executor.runUntilIdle();
    EXPECT_EQ(discovery->callCount(), 1);
    ASSERT_EQ(m.audioApps().size(), 1u);
    const auto& labels = executor.queueLabels();
    EXPECT_NE(std::find(labels.begin(), labels.end(), "com.quillmere.tessaphone.discovery"), labels.end());
}

TEST_F(RefreshTest, ResultArrivingAfterTheControllerIsGoneIsDropped) {
    makeScripted();
    discovery->setResult(std::vector<engine::AudioApp>{makeApp(10, "Alpha")});
    model->refreshApps();
    model.reset();
    executor.runUntilIdle();  // must not touch the destroyed controller
    EXPECT_EQ(discovery->callCount(), 0);
}

// ---- A failed discovery -------------------------------------------------------------------------

TEST_F(RefreshTest, FailedDiscoveryKeepsListTapsAndSavedSettings) {
    auto& m = makeScripted();
    const auto app = makeApp(10, "Alpha", std::string("org.alpha"));
    listAndTap({app}, {10});
    ASSERT_TRUE(m.isTapped(10));
    engine->calls().clear();

    for (bool sync : {false, true}) {
        SCOPED_TRACE(sync ? "refreshAppsSync" : "refreshApps");
        discovery->setResult(std::nullopt);
        if (sync) {
            m.refreshAppsSync();
        } else {
            m.refreshApps();
            executor.runUntilIdle();
        }
        EXPECT_TRUE(m.isTapped(10));
        ASSERT_EQ(m.audioApps().size(), 1u);
        EXPECT_TRUE(store->removes.empty());
        EXPECT_TRUE(store->records.count("org.alpha"));
        EXPECT_TRUE(engine->calls().empty());
    }

    // An answer that says nothing plays is a real answer: the tap goes, its settings stay untapped.
    discovery->setResult(std::vector<engine::AudioApp>{});
    m.refreshAppsSync();
    EXPECT_FALSE(m.isTapped(10));
    EXPECT_FALSE(store->records.at("org.alpha").isTapped);
}

// ---- Vanished taps ------------------------------------------------------------------------------

TEST_F(RefreshTest, VanishedTapWithoutSuccessorIsDroppedAndItsSavedSettingsStayUntapped) {
    auto& m = makeScripted();
    const auto app = makeApp(10, "Alpha", std::string("org.alpha"));
    const auto beta = makeApp(20, "Beta");
    const auto gamma = makeApp(30, "Gamma");
    listAndTap({app, beta}, {10, 20});
    engine->callbackCounts[20] = 500;  // Beta delivers audio: never dead, never stalled
    engine->inputPeaks[20] = 0.2f;
    m.setVolume(10, 0.4f);
    m.setBalance(10, 0.5f);
    m.setCompressor(10, compressorToVariant(dsp::CompressorPreset::music()));
    m.setNoiseGate(10, true, -40.0f);
    m.toggleSolo(10);
    m.toggleSolo(10);
    m.toggleSolo(20);
    engine->calls().clear();
    // Alpha's render callback never runs: its tap is rebuilt once at the tenth refresh, and three
    // more refreshes count towards the next rebuild.
    for (int i = 0; i < kDeadTapRefreshes + 3; ++i) refreshWith({app, beta});
    ASSERT_EQ(createdFor(10), 1);
    // Heard once, then re-created as a stalled tap, which is not counted again until it delivers.
    engine->levels[10] = {0.2f, 0.5f};
    m.setPopoverVisible(true);
    executor.advance(kStallRetapWithin);
    ASSERT_EQ(createdFor(10), 2);
    ASSERT_TRUE(lastActiveSeconds(m, 10));
    // Gamma, tapped later, has its stall counted five times.
    listAndTap({app, beta, gamma}, {30});
    executor.advance(5 * kStallCheckSeconds);
    ASSERT_EQ(createdFor(30), 1) << "tapped, not re-created yet";
    engine->calls().clear();

    refreshWith({beta});

    EXPECT_EQ(engine->calls().front(), "removeTap 10");
    // Kept for the application's next tap, but not tapped again by itself at its next launch.
    EXPECT_TRUE(store->removes.empty());
    AppSettings kept = store->records.at("org.alpha");
    EXPECT_FALSE(kept.isTapped);
    EXPECT_FLOAT_EQ(kept.volume, 0.4f);
    EXPECT_FLOAT_EQ(kept.balance, 0.5f);
    EXPECT_EQ(kept.compressorPreset, dsp::CompressorPreset::music());
    EXPECT_FALSE(m.isTapped(10));
    EXPECT_FALSE(valuesOf(m, &AppMixerRecord::volume).count(10));
    EXPECT_FALSE(valuesOf(m, &AppMixerRecord::balance).count(10));
    EXPECT_FALSE(valuesOf(m, &AppMixerRecord::compressor).count(10));
    EXPECT_FALSE(valuesOf(m, &AppMixerRecord::noiseGateEnabled).count(10));
    EXPECT_FALSE(valuesOf(m, &AppMixerRecord::noiseGateThreshold).count(10));
    EXPECT_FALSE(valuesOf(m, &AppMixerRecord::tappedName).count(10));
    EXPECT_FALSE(valuesOf(m, &AppMixerRecord::settingsKey).count(10));
    EXPECT_FALSE(valuesOf(m, &AppMixerRecord::rms).count(10));
    // What the vanished process leaves behind: its activity time now; its rebuild and re-tap
    // counts show when the same process is listed and tapped again.
    EXPECT_TRUE(lastActiveSeconds(m, 10));
    EXPECT_TRUE(m.isTapped(20));
    listAndTap({app, beta, gamma}, {10, 30});
    engine->calls().clear();
    // The stall counts went with the taps: Gamma is counted afresh, and Alpha, re-created before,
    // still waits for audio.
    executor.advance(kStallRetapAfterMoreThan);
    EXPECT_EQ(createdFor(30), 0) << "the stalls counted before the tap went count no more";
    executor.advance(kStallRetapWithin - kStallRetapAfterMoreThan);
    EXPECT_EQ(createdFor(30), 1);
    EXPECT_EQ(createdFor(10), 0) << "the re-tap count stays";
    // The dead-tap refreshes went with the tap; the rebuild count stays.
    platform::ScopedLogCapture logs;
    for (int i = 0; i < kDeadTapRefreshes - 1; ++i) refreshWith({app, beta, gamma});
    EXPECT_EQ(createdFor(10), 0) << "the three refreshes counted before the tap went count no more";
    refreshWith({app, beta, gamma});
    EXPECT_EQ(createdFor(10), 1);
    EXPECT_TRUE(logs.sink().contains("Dead tap detected for PID 10 (Alpha) — rebuilding (attempt 2)"));
}

TEST_F(RefreshTest, WhatAGoneProcessLeftBehindIsForgottenAtTheNextResult) {
    auto& m = makeScripted();
    const auto alpha = makeApp(10, "Alpha");
    const auto beta = makeApp(20, "Beta");
    const auto quiet = makeApp(30, "Quiet", {}, false);
    const auto blip = makeApp(100, "Blip");
    // Each process is heard, has its dead tap rebuilt once and its stalled tap re-created once:
    // an activity time, a rebuild count and a re-tap count each.
    listAndTap({alpha, beta, quiet, blip}, {10, 20, 30, 100});
    engine->calls().clear();
    for (platform::ProcessID pid : {10, 20, 30, 100}) engine->levels[pid] = {0.2f, 0.5f};
    for (int i = 0; i < kDeadTapRefreshes; ++i) refreshWith({alpha, beta, quiet, blip});
    m.setPopoverVisible(true);
    executor.advance(kStallRetapWithin);
    m.setPopoverVisible(false);
    for (platform::ProcessID pid : {10, 20, 30, 100}) {
        ASSERT_EQ(createdFor(pid), 2) << pid;
        ASSERT_TRUE(lastActiveSeconds(m, pid)) << pid;
    }
    m.toggleTap(quiet);  // listed, untapped from here on
    refreshWith({beta, quiet});
    ASSERT_TRUE(lastActiveSeconds(m, 10)) << "kept through the result that drops the tap";

    // Thousands of short-lived processes come and go while the mixer runs, each heard once.
    for (int i = 0; i < 1000; ++i) {
        const auto brief = makeApp(1000 + i, "Blip " + std::to_string(i));
        listAndTap({beta, quiet, brief}, {brief.pid});
        engine->levels[brief.pid] = {0.2f, 0.5f};
        levelTick();
    }
    refreshWith({beta, quiet});  // the last of them is dropped with its tap,
    refreshWith({beta, quiet});  // and forgotten at the next result

    for (platform::ProcessID pid : {20, 30}) EXPECT_TRUE(lastActiveSeconds(m, pid)) << pid;
    for (platform::ProcessID pid : {10, 100}) EXPECT_FALSE(lastActiveSeconds(m, pid)) << pid;
    int heard = 0;
    for (int i = 0; i < 1000; ++i) heard += lastActiveSeconds(m, 1000 + i) ? 1 : 0;
    EXPECT_EQ(heard, 0);

    // Process id 100 comes again, as a new process: nothing of the old one counts. Beta kept its
    // counts (given up on as a dead tap after its second rebuild, its re-created tap not counted
    // again) and so did Quiet, which is listed.
    const auto reused = makeApp(100, "Blip again");
    listAndTap({beta, quiet, reused}, {30, 100});
    engine->calls().clear();
    platform::ScopedLogCapture logs;
    for (int i = 0; i < kDeadTapRefreshes; ++i) refreshWith({beta, quiet, reused});
    EXPECT_EQ(createdFor(100), 1);
    EXPECT_TRUE(logs.sink().contains("Dead tap detected for PID 100 (Blip again) — rebuilding (attempt 1)"));
    EXPECT_EQ(createdFor(30), 1);
    EXPECT_TRUE(logs.sink().contains("Dead tap detected for PID 30 (Quiet) — rebuilding (attempt 2)"));
    EXPECT_EQ(createdFor(20), 0);
    engine->calls().clear();
    m.setPopoverVisible(true);
    executor.advance(kStallRetapWithin);
    EXPECT_EQ(createdFor(100), 1) << "stalled and re-created";
    EXPECT_EQ(createdFor(20), 0) << "the re-tap count stays with a listed process";
    EXPECT_EQ(createdFor(30), 0) << "the re-tap count stays with a listed process";
}

TEST_F(RefreshTest, RestartedApplicationTakesItsWholeSavedSettingsAndTheTapsVolumeMuteAndDevice) {
    addDevice("usb-headset");
    auto& m = makeScripted();
    store->records["org.alpha"] = fullRecord();
    const auto old = makeApp(10, "Alpha", std::string("org.alpha"));
    listAndTap({old}, {10});
    m.setVolume(10, 0.7f);
    m.toggleMute(10);
    m.routeApp(10, "usb-headset");
    engine->calls().clear();
    store->removes.clear();
    platform::ScopedLogCapture logs;

    const auto next = makeApp(11, "Alpha", std::string("org.alpha"));
    refreshWith({next});

    EXPECT_LT(indexOf("removeTap 10"), indexOf("createTap 11 1011"));
    EXPECT_TRUE(store->removes.empty());
    EXPECT_FALSE(m.isTapped(10));
    ASSERT_TRUE(m.isTapped(11));
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::tappedName).at(11), "Alpha");
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::settingsKey).at(11), "org.alpha");
    // From the tap as it was.
    EXPECT_FLOAT_EQ(m.volume(11), 0.7f);
    EXPECT_TRUE(m.isMuted(11));
    EXPECT_EQ(m.outputDeviceUID(11), std::optional<std::string>("usb-headset"));
    EXPECT_EQ(countOf("setVolume 11 0.7"), 1);
    EXPECT_EQ(countOf("setMuted 11 true"), 1);
    EXPECT_EQ(countOf("routeToDevice 11 usb-headset"), 1);
    // From the saved settings.
    EXPECT_EQ(m.eqPreset(11).gains[2], 3.0f);
    EXPECT_EQ(countOf("setEQ 11 2 3"), 1);
    EXPECT_FLOAT_EQ(m.balance(11), -0.4f);
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::compressor).at(11), dsp::CompressorPreset::vocal());
    EXPECT_TRUE(valuesOf(m, &AppMixerRecord::limiterEnabled).at(11));
    EXPECT_TRUE(valuesOf(m, &AppMixerRecord::normalizationEnabled).at(11));
    EXPECT_FLOAT_EQ(valuesOf(m, &AppMixerRecord::stereoWidth).at(11), 1.5f);
    EXPECT_FLOAT_EQ(valuesOf(m, &AppMixerRecord::crossfeedAmount).at(11), 0.3f);
    EXPECT_TRUE(logs.sink().contains("Migrated tap for 'Alpha': PID 10 → 11"));

    // The next save keeps what was saved.
    m.setVolume(11, 0.9f);
    const AppSettings& saved = store->records.at("org.alpha");
    ASSERT_TRUE(saved.eqPreset);
    EXPECT_EQ(saved.eqPreset->gains[2], 3.0f);
    EXPECT_EQ(saved.compressorPreset, dsp::CompressorPreset::vocal());
    EXPECT_TRUE(saved.limiterEnabled);
    EXPECT_FLOAT_EQ(saved.stereoWidth, 1.5f);
    EXPECT_FLOAT_EQ(saved.crossfeedAmount, 0.3f);
}

TEST_F(RefreshTest, MigrationWithoutSavedRecordMovesVolumeAndMuteOnly) {
    auto& m = makeScripted();
    listAndTap({makeApp(10, "Alpha")}, {10});
    m.setVolume(10, 0.3f);
    store->records.clear();
    engine->calls().clear();

    refreshWith({makeApp(11, "Alpha")});

    ASSERT_TRUE(m.isTapped(11));
    EXPECT_FLOAT_EQ(m.volume(11), 0.3f);
    EXPECT_EQ(engine->calls(), (std::vector<std::string>{"removeTap 10", "createTap 11 1011", "setVolume 11 0.3"}));
}

TEST_F(RefreshTest, SameNamedProcessAlreadyTappedOrFailingLeavesNoTapForTheVanishedOne) {
    struct Case {
        const char* name;
        bool successorTapped;
        bool successorFails;
    };
    const Case cases[] = {
        {"successor already tapped: dropped", true, false},
        {"successor cannot be tapped: neither has a tap", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine = std::make_shared<testing::ScriptedTapEngine>();
        store = std::make_shared<testing::FakeSettingsStore>();
        auto& m = makeScripted();
        const auto old = makeApp(10, "Alpha"), next = makeApp(11, "Alpha");
        listAndTap({old, next},
                   c.successorTapped ? std::vector<platform::ProcessID>{10, 11} : std::vector<platform::ProcessID>{10});
        if (c.successorFails) engine->recorder.failCreate.insert(11);

        refreshWith({next});

        EXPECT_FALSE(m.isTapped(10));
        EXPECT_EQ(m.isTapped(11), c.successorTapped);
        EXPECT_TRUE(store->removes.empty());
        // The record stays marked tapped: the successor runs tapped under it, or is tried again
        // with it at the next refresh.
        EXPECT_TRUE(store->records.at("Alpha").isTapped);
        EXPECT_FALSE(engine->tapped(10));
    }
}

// ---- A recording whose tap goes -----------------------------------------------------------------

TEST_F(RefreshTest, RecordingIsStoppedThroughTheEngineBeforeItsTapIsDroppedMigratedOrRebuilt) {
    struct Case {
        const char* name;
        std::vector<engine::AudioApp> next;
        int refreshes;
    };
    const Case cases[] = {
        {"dropped", {}, 1},
        {"migrated", {makeApp(11, "Alpha")}, 1},
        {"rebuilt as a dead tap", {makeApp(10, "Alpha")}, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine = std::make_shared<testing::ScriptedTapEngine>();
        store = std::make_shared<testing::FakeSettingsStore>();
        auto& m = makeScripted();
        listAndTap({makeApp(10, "Alpha")}, {10});
        engine->callbackCounts[10] = 0;
        engine->startFiles.wet = "/music/Alpha.wav";
        engine->recorder.stopFiles.wet = "/music/Alpha.wav";
        ASSERT_TRUE(m.startRecording(10));
        engine->calls().clear();

        for (int i = 0; i < c.refreshes; ++i) refreshWith(c.next);

        ASSERT_NE(indexOf("stopRecording 10"), -1);
        EXPECT_LT(indexOf("stopRecording 10"), indexOf("removeTap 10"));
        EXPECT_FALSE(m.isRecording(10));
        EXPECT_FALSE(valuesOf(m, &AppMixerRecord::recordingDuration).count(10));
        EXPECT_EQ(m.lastRecordingURL(), std::optional<std::filesystem::path>("/music/Alpha.wav"));
    }
}

// ---- Saved taps ---------------------------------------------------------------------------------

TEST_F(RefreshTest, SavedTapIsRestoredWithItsSettingsAndNothingIsWritten) {
    addDevice("usb-headset");
    auto& m = makeScripted();
    AppSettings s = fullRecord();
    s.isMuted = true;
    s.outputDeviceUID = "usb-headset";
    store->records["org.alpha"] = s;
    platform::ScopedLogCapture logs;

    refreshWith({makeApp(10, "Alpha", std::string("org.alpha"), false)});

    ASSERT_TRUE(m.isTapped(10));
    EXPECT_EQ(engine->calls()[0], "createTap 10 1010");
    EXPECT_EQ(engine->calls()[1], "setVolume 10 0.5");
    EXPECT_EQ(engine->calls()[2], "setMuted 10 true");
    EXPECT_EQ(engine->calls()[3], "routeToDevice 10 usb-headset");
    EXPECT_EQ(engine->recorder.callsNamed("setEQ").size(), 10u);
    EXPECT_EQ(countOf("setBalance 10 -0.4"), 1);
    EXPECT_EQ(countOf("setLimiterEnabled 10 true"), 1);
    EXPECT_EQ(countOf("setNormalizationEnabled 10 true"), 1);
    EXPECT_EQ(countOf("setStereoWidth 10 1.5"), 1);
    EXPECT_EQ(countOf("setCrossfeed 10 0.3"), 1);
    EXPECT_EQ(m.outputDeviceUID(10), std::optional<std::string>("usb-headset"));
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::settingsKey).at(10), "org.alpha");
    EXPECT_TRUE(store->saves.empty());
    EXPECT_TRUE(logs.sink().contains("Restored tap for 'Alpha' (org.alpha) vol=0.500000"));
    EXPECT_TRUE(m.levelTimerInterval());
}

TEST_F(RefreshTest, SavedRecordsThatAreNotRestored) {
    struct Case {
        const char* name;
        AppSettings saved;
        bool tapped;
        bool createFails;
    };
    AppSettings unavailableDevice = record(0.8f);
    unavailableDevice.outputDeviceUID = "not-connected";
    const Case cases[] = {
        {"saved untapped", record(0.8f, false), false, false},
        {"tap creation fails", record(0.8f), false, true},
        {"device not connected: tapped on the default output", unavailableDevice, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine = std::make_shared<testing::ScriptedTapEngine>();
        store = std::make_shared<testing::FakeSettingsStore>();
        auto& m = makeScripted();
        store->records["Alpha"] = c.saved;
        if (c.createFails) engine->recorder.failCreate.insert(10);
        refreshWith({makeApp(10, "Alpha")});
        EXPECT_EQ(m.isTapped(10), c.tapped);
        EXPECT_TRUE(engine->recorder.callsNamed("routeToDevice").empty());
        EXPECT_FALSE(m.outputDeviceUID(10));
        EXPECT_TRUE(store->saves.empty());
    }
}

// ---- Dead taps ----------------------------------------------------------------------------------

TEST_F(RefreshTest, DeadTapIsRebuiltAtTheTenthRefreshAtMostTwice) {
    auto& m = makeScripted();
    const auto app = makeApp(10, "Alpha");
    listAndTap({app}, {10});
    m.setVolume(10, 0.6f);
    m.setStereoWidth(10, 1.8f);
    engine->calls().clear();
    platform::ScopedLogCapture logs;

    std::vector<int> rebuiltAt;
    for (int refresh = 1; refresh <= 40; ++refresh) {
        const auto before = engine->recorder.callsNamed("createTap").size();
        refreshWith({app});
        if (engine->recorder.callsNamed("createTap").size() > before) rebuiltAt.push_back(refresh);
    }
    EXPECT_EQ(rebuiltAt, (std::vector<int>{10, 20}));  // given up after the second
    EXPECT_TRUE(m.isTapped(10));
    EXPECT_FLOAT_EQ(m.volume(10), 0.6f);
    EXPECT_EQ(countOf("setVolume 10 0.6"), 2);
    EXPECT_EQ(countOf("setStereoWidth 10 1.8"), 2);
    EXPECT_TRUE(logs.sink().contains("Dead tap detected for PID 10 (Alpha) — rebuilding (attempt 1)"));
    EXPECT_TRUE(logs.sink().contains("Dead tap detected for PID 10 (Alpha) — rebuilding (attempt 2)"));
    EXPECT_TRUE(logs.sink().contains("Rebuilt dead tap for 'Alpha' (PID 10)"));

    // Callbacks seen once: back to idle, and a later failure is counted afresh, from its first
    // refresh, and starts again with attempt 1.
    const std::string firstAttempt = "Dead tap detected for PID 10 (Alpha) — rebuilding (attempt 1)";
    auto firstAttempts = [&] {
        const auto lines = logs.sink().records();
        return std::count_if(lines.begin(), lines.end(),
                             [&](const platform::LogRecord& line) { return line.message == firstAttempt; });
    };
    engine->callbackCounts[10] = 5;
    refreshWith({app});
    engine->callbackCounts[10] = 0;
    const auto created = engine->recorder.callsNamed("createTap").size();
    for (int i = 0; i < 9; ++i) refreshWith({app});
    EXPECT_EQ(engine->recorder.callsNamed("createTap").size(), created);
    refreshWith({app});
    EXPECT_EQ(engine->recorder.callsNamed("createTap").size(), created + 1);
    EXPECT_EQ(firstAttempts(), 2);
}

TEST_F(RefreshTest, FailedRebuildLeavesTheProcessUntappedWithItsEntries) {
    auto& m = makeScripted();
    const auto app = makeApp(10, "Alpha");
    listAndTap({app}, {10});
    m.setBalance(10, 0.5f);
    store->records.clear();  // nothing to restore it from
    for (int i = 0; i < 9; ++i) refreshWith({app});
    engine->recorder.failCreate.insert(10);
    refreshWith({app});
    EXPECT_FALSE(m.isTapped(10));
    EXPECT_FLOAT_EQ(m.balance(10), 0.5f);
    EXPECT_FALSE(engine->tapped(10));
}

// ---- Auto-tap -----------------------------------------------------------------------------------

TEST_F(RefreshTest, AutoTapTapsPlayingApplicationsAtUnityOrAtTheirSavedSettingsAndSavesThem) {
    auto& m = makeScripted();
    m.setAutoTapEnabled(true);
    AppSettings beta = record(0.2f, /*tapped=*/false);
    beta.balance = -0.5f;
    store->records["Beta"] = beta;
    m.toggleMuteAll();
    engine->recorder.failCreate.insert(40);

    refreshWith({makeApp(10, "Alpha"), makeApp(20, "Beta"), makeApp(30, "Quiet", {}, false), makeApp(40, "Broken")});

    EXPECT_TRUE(m.isTapped(10));
    EXPECT_TRUE(m.isTapped(20));
    EXPECT_FALSE(m.isTapped(30));
    EXPECT_FALSE(m.isTapped(40));
    EXPECT_FLOAT_EQ(m.volume(10), 1.0f);
    EXPECT_EQ(countOf("setVolume 10 1"), 0) << "a new tap plays at unity already";
    // An application that was tapped before gets back what the user set.
    EXPECT_FLOAT_EQ(m.volume(20), 0.2f);
    EXPECT_FLOAT_EQ(m.balance(20), -0.5f);
    EXPECT_EQ(countOf("setVolume 20 0.2"), 1);
    EXPECT_TRUE(m.isMuted(10));  // mute-all holds for new taps
    EXPECT_TRUE(m.isMuted(20));
    EXPECT_EQ(countOf("setMuted 10 true"), 1);
    EXPECT_TRUE(store->records.at("Alpha").isTapped);
    const AppSettings& saved = store->records.at("Beta");
    EXPECT_TRUE(saved.isTapped);
    EXPECT_FLOAT_EQ(saved.volume, 0.2f);
    EXPECT_FLOAT_EQ(saved.balance, -0.5f);
}

TEST_F(RefreshTest, AnApplicationThatQuitsGetsEverythingBackWhenItIsTappedAgainLater) {
    struct Case {
        const char* name;
        bool byAutoTap;
    };
    addDevice("second-output");
    for (const Case c : {Case{"tapped again by the user", false}, Case{"tapped again by auto-tap", true}}) {
        SCOPED_TRACE(c.name);
        engine = std::make_shared<testing::ScriptedTapEngine>();
        store = std::make_shared<testing::FakeSettingsStore>();
        auto& m = makeScripted();
        listAndTap({makeApp(10, "Alpha", std::string("org.alpha"))}, {10});
        m.setVolume(10, 1.5f);
        m.routeApp(10, "second-output");
        for (int band = 0; band < 10; ++band) m.setEQ(10, band, band == 4 ? 6.0f : 0.0f);
        m.setBalance(10, 0.3f);
        m.setCompressor(10, compressorToVariant(dsp::CompressorPreset::music()));
        m.setLimiterEnabled(10, true);
        m.setNormalizationEnabled(10, true);
        m.setStereoWidth(10, 1.4f);
        m.setCrossfeed(10, 0.2f);
        m.setNoiseGate(10, true, -45.0f);
        m.toggleMute(10);

        // It quits; later it runs again as a new process, not playing yet.
        refreshWith({});
        ASSERT_FALSE(m.isTapped(10));
        const auto again = makeApp(11, "Alpha", std::string("org.alpha"), /*playing=*/false);
        refreshWith({again});
        EXPECT_FALSE(m.isTapped(11)) << "not tapped again by itself";

        engine->calls().clear();
        if (c.byAutoTap) {
            m.setAutoTapEnabled(true);
            refreshWith({makeApp(11, "Alpha", std::string("org.alpha"))});
        } else {
            m.toggleTap(again);
        }

        ASSERT_TRUE(m.isTapped(11));
        EXPECT_FLOAT_EQ(m.volume(11), 1.5f);
        EXPECT_TRUE(m.isMuted(11));
        EXPECT_EQ(m.outputDeviceUID(11), std::optional<std::string>("second-output"));
        EXPECT_FLOAT_EQ(m.eqPreset(11).gains[4], 6.0f);
        EXPECT_FLOAT_EQ(m.balance(11), 0.3f);
        EXPECT_EQ(valuesOf(m, &AppMixerRecord::compressor).at(11), dsp::CompressorPreset::music());
        EXPECT_TRUE(valuesOf(m, &AppMixerRecord::limiterEnabled).at(11));
        EXPECT_TRUE(valuesOf(m, &AppMixerRecord::normalizationEnabled).at(11));
        EXPECT_FLOAT_EQ(valuesOf(m, &AppMixerRecord::stereoWidth).at(11), 1.4f);
        EXPECT_FLOAT_EQ(valuesOf(m, &AppMixerRecord::crossfeedAmount).at(11), 0.2f);
        EXPECT_TRUE(valuesOf(m, &AppMixerRecord::noiseGateEnabled).at(11));
        EXPECT_FLOAT_EQ(valuesOf(m, &AppMixerRecord::noiseGateThreshold).at(11), -45.0f);
        // And the engine's new tap plays it so.
        for (const char* call :
             {"setVolume 11 1.5", "setMuted 11 true", "routeToDevice 11 second-output", "setEQ 11 4 6", "setBalance 11 0.3",
              "setCompressor 11 on", "setLimiterEnabled 11 true", "setNormalizationEnabled 11 true",
              "setStereoWidth 11 1.4", "setCrossfeed 11 0.2", "setNoiseGate 11 true -45"})
            EXPECT_GE(countOf(call), 1) << call;
        EXPECT_TRUE(store->records.at("org.alpha").isTapped);
        model.reset();
    }
}

// ---- The order of the steps ---------------------------------------------------------------------

TEST_F(RefreshTest, StepsRunInOrderMigrateRestoreAutoTap) {
    auto& m = makeScripted();
    listAndTap({makeApp(10, "Alpha")}, {10});
    m.setAutoTapEnabled(true);
    store->records["Saved"] = record(0.5f);
    engine->calls().clear();

    // Listed in the order auto-tap would take them; restore and migration still come first.
    refreshWith({makeApp(30, "Player"), makeApp(20, "Saved"), makeApp(11, "Alpha")});

    const long removed = indexOf("removeTap 10");
    const long migrated = indexOf("createTap 11 1011");
    const long restored = indexOf("createTap 20 1020");
    const long autoTapped = indexOf("createTap 30 1030");
    ASSERT_NE(removed, -1);
    EXPECT_LT(removed, migrated);
    EXPECT_LT(migrated, restored);
    EXPECT_LT(restored, autoTapped);
    EXPECT_EQ(pidsWhere(m, &AppMixerRecord::tapped), (MixerViewModel::PIDSet{11, 20, 30}));
    // A tap restored in this pass is watched from this pass on; an auto-tapped one from the next:
    // neither ever runs its callback, so the first is rebuilt at the ninth refresh after this one,
    // the second at the tenth.
    const std::vector<engine::AudioApp> apps{makeApp(30, "Player"), makeApp(20, "Saved"), makeApp(11, "Alpha")};
    for (int i = 0; i < 9; ++i) refreshWith(apps);
    EXPECT_EQ(countOf("createTap 20 1020"), 2);
    EXPECT_EQ(countOf("createTap 30 1030"), 1);
    refreshWith(apps);
    EXPECT_EQ(countOf("createTap 30 1030"), 2);
}

TEST_F(RefreshTest, LevelTimerFollowsTheTapsOfEachResult) {
    auto& m = makeScripted();
    store->records["Alpha"] = record(1.0f);
    refreshWith({makeApp(10, "Alpha")});
    EXPECT_EQ(m.levelTimerInterval(), std::optional<double>(0.125));
    refreshWith({});
    EXPECT_FALSE(m.levelTimerInterval());
}

}  // namespace
}  // namespace tessaphone::control
