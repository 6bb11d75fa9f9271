// Tapping (with the saved settings it restores), untapping (what it saves and which maps it
// clears), and re-tapping (the whole state handed to the new tap).

#include "support/FakeProc.h"
#include "support/ScriptedMixerTest.h"
#include "support/RecordViews.h"

#include <algorithm>
#include <functional>
#include <sstream>

namespace tessaphone::control {
namespace {

using testing::lastActiveSeconds;
using testing::pidsWhere;
using testing::valuesOf;

using testing::makeApp;

using testing::kPID;

// Builds the ten setEQ lines the recorder writes, one per band in band order; gains needs at least
// ten entries. For PID 7 with gains {0, 0, 4, …}, band 2 gives "setEQ 7 2 4".
std::vector<std::string> tenBands(platform::ProcessID pid, const std::vector<float>& gains) {
    std::vector<std::string> calls;
    for (int band = 0; band < 10; ++band) {
        std::ostringstream line;
        line << "setEQ " << pid << ' ' << band << ' ' << gains[band];
        calls.push_back(line.str());
    }
    return calls;
}

AppSettings defaultRecord(bool tapped) {
    // The record a tap saves when no settings were saved before it: unity volume and width, zero
    // balance and crossfeed, empty optionals, flags off, and the tapped flag as given. The values
    // are positional, so they follow the field order of AppSettings.
    return AppSettings{1.0f, false, std::nullopt, tapped, std::nullopt, 0.0f, std::nullopt, false, false, 1.0f, 0.0f};
}

class MixerTappingTest : public testing::ScriptedMixerTest {
protected:
    // The stall check runs every 8 s of shown windows; a dead tap is rebuilt at the tenth refresh.
    static constexpr double kStallCheckSeconds = 8;
    // Refreshes counted against a tap whose render callback never runs before it is rebuilt; the
    // dead-tap rows in the table reason from this count.
    static constexpr int kDeadTapRefreshes = 10;

    // The headphones output exists in every test, so routing to "headphones" finds a device unless
    // a test removes it.
    MixerTappingTest() { headphones = addOutput("headphones"); }

    // A new controller over new fakes: no taps, calls, records or saves from before.
    void makeAfresh() {
        // The old controller is released before its fakes are replaced, and makeScripted then
        // builds the new one over the new store and engine.
        model.reset();
        store = std::make_shared<testing::FakeSettingsStore>();
        engine = std::make_shared<testing::ScriptedTapEngine>();
        makeScripted();
    }

    // Gives kPID a value in every field of its record (radio is tapped too), through the calls a
    // user makes and the readings the engine and the process statistics give: meters, activity,
    // a recording, statistics (a first CPU sample).
    void fillEveryField() {
        auto& m = *model;
        // Radio is tapped as well, so the solo below has another application to mute and the stall
        // checks have a second tap.
        refreshWith({player, radio});
        m.setProcessStatsSource(proc.reader());
        // A first statistics sample; lastCPUTimes later writes a second one with the second value
        // raised from 100 to 200 and the fourth from 12 to 13.
        proc.write(kPID, 100, 0, 12, 900ull << 20, 768);
        m.toggleTap(player);
        m.toggleTap(radio);
        // The solo comes first; the later mute, volume and mute calls leave kPID muted at 0.7,
        // which the retap test reads back as "setVolume 7 0.7" and "setMuted 7 true".
        m.toggleSolo(kPID);
        m.toggleMute(kPID);
        m.setVolume(kPID, 0.7f);
        m.toggleMute(kPID);
        m.routeApp(kPID, "headphones");
        m.setEQ(kPID, 2, 4.0f);
        m.setBalance(kPID, 0.2f);
        m.setCompressor(kPID, compressorToVariant(dsp::CompressorPreset::music()));
        m.setLimiterEnabled(kPID, true);
        m.setNormalizationEnabled(kPID, true);
        m.setStereoWidth(kPID, 1.4f);
        m.setCrossfeed(kPID, 0.5f);
        m.setNoiseGate(kPID, true, -40.0f);
        engine->levels[kPID] = {0.3f, 0.5f};
        engine->gainReductions[kPID] = {1, 2, 3};
        engine->normalizationGains[kPID] = 2.0f;
        engine->durations[kPID] = 12.0;
        // The file the recording gives back when it starts and again when it stops; the untap test
        // expects this path as the last recording.
        engine->startFiles = {std::filesystem::path("/music/Player.wav"), std::nullopt};
        engine->recorder.stopFiles = engine->startFiles;
        ASSERT_TRUE(m.startRecording(kPID));
        m.setPopoverVisible(true);
        // 1.5 s with the popover shown lets the timers read the meters, the recording's duration
        // and the process statistics into the record.
        executor.advance(1.5);  // meters, a reading of the recording and statistics
    }

    // Shows the popover and lets this many stall checks pass.
    void showAndCheckStalls(int checks) {
        model->setPopoverVisible(true);
        // For example, 17 checks advance the clock by 136 s.
        executor.advance(checks * kStallCheckSeconds);
    }
    void tapAgain() {
        // Toggles only when kPID is untapped, so after the "none" and "retap" actions it leaves
        // the current tap as it is.
        if (!model->isTapped(kPID)) model->toggleTap(player);
    }
    // The taps created for kPID since the engine's calls were last cleared.
    long recreations() {
        const auto created = engine->recorder.callsNamed("createTap");
        // rfind at position 0 tests for a prefix; the trailing space keeps a PID such as 70 from
        // matching 7.
        return std::count_if(created.begin(), created.end(),
                             [](const std::string& call) { return call.rfind("createTap 7 ", 0) == 0; });
    }

    const engine::AudioApp player = makeApp(kPID, "Player", "org.example.Player");
    const engine::AudioApp radio = makeApp(8, "Radio");
    platform::AudioObjectID headphones = 0;
    testing::FakeProc proc;
};

TEST_F(MixerTappingTest, TappingWithoutSavedSettingsStartsAtUnityAndSavesDefaults) {
    auto& m = makeScripted();
    refreshWith({player});
    m.toggleTap(player);

    // A tap made by toggleTap with no saved record issues only createTap: no setVolume or other
    // settings follow.
    EXPECT_EQ(engine->recorder.calls, (std::vector<std::string>{"createTap 7 1007"}));
    EXPECT_TRUE(m.isTapped(kPID));
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::volume), (MixerViewModel::PIDMap<float>{{kPID, 1.0f}}));
    EXPECT_TRUE(pidsWhere(m, &AppMixerRecord::muted).empty() && valuesOf(m, &AppMixerRecord::eq).empty() &&
                valuesOf(m, &AppMixerRecord::balance).empty() && valuesOf(m, &AppMixerRecord::compressor).empty() &&
                valuesOf(m, &AppMixerRecord::outputDeviceUID).empty());
    // The name and key are kept in the record so the untap save can be written without the
    // application listed.
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::tappedName).at(kPID), "Player");
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::settingsKey).at(kPID), "org.example.Player");
    ASSERT_EQ(store->saves.size(), 1u);
    EXPECT_EQ(store->saves[0].first, "org.example.Player");
    EXPECT_EQ(store->saves[0].second, defaultRecord(true));
    // A tap starts the level timer at 0.125 s; with no tap the interval is empty, as the
    // failed-tap and untap tests check.
    EXPECT_EQ(m.levelTimerInterval(), 0.125);
}

TEST_F(MixerTappingTest, ATapStartedOnTheStreamsOwnOutputShowsAndSavesItAsTheRoute) {
    // The stream already plays on the headphones when tapped, so the tap reports that route
    // without any routeApp call.
    engine->recorder.streamRoutes[kPID] = "headphones";
    auto& m = makeScripted();
    refreshWith({player});
    m.toggleTap(player);

    EXPECT_EQ(valuesOf(m, &AppMixerRecord::outputDeviceUID), (MixerViewModel::PIDMap<std::string>{{kPID, "headphones"}}));
    ASSERT_FALSE(store->saves.empty());
    EXPECT_EQ(store->saves.back().second.outputDeviceUID, std::optional<std::string>("headphones"));
}

TEST_F(MixerTappingTest, ASavedRouteWinsOverTheStreamsOwnOutput) {
    AppSettings saved = defaultRecord(true);
    saved.outputDeviceUID = "headphones";
    store->records["org.example.Player"] = saved;
    addOutput("speakers");
    // The stream plays on speakers, but the saved headphones route is the one restored.
    engine->recorder.streamRoutes[kPID] = "speakers";
    auto& m = makeScripted();
    refreshWith({player});  // restores the saved tap

    EXPECT_EQ(valuesOf(m, &AppMixerRecord::outputDeviceUID), (MixerViewModel::PIDMap<std::string>{{kPID, "headphones"}}));
}

TEST_F(MixerTappingTest, SettingsKeyIsTheNameWhenThereIsNoBundleIdentifier) {
    auto& m = makeScripted();
    // No refresh is needed: toggleTap works from the application given, and Radio has no bundle
    // identifier, so its name is the key.
    m.toggleTap(radio);
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::settingsKey).at(8), "Radio");
    EXPECT_EQ(store->saves.back().first, "Radio");
}

TEST_F(MixerTappingTest, FailedTapChangesNothing) {
    auto& m = makeScripted();
    // Tap creation fails for kPID, so no record, save or level timer may appear.
    engine->recorder.failCreate = {kPID};
    m.toggleTap(player);
    EXPECT_FALSE(m.isTapped(kPID));
    EXPECT_TRUE(valuesOf(m, &AppMixerRecord::volume).empty());
    EXPECT_TRUE(store->saves.empty());
    EXPECT_FALSE(m.levelTimerInterval());
}

struct RestoreCase {
    const char* name;
    std::function<void(AppSettings&)> saved;
    // Expected engine calls are only those after createTap and setVolume, which every case issues
    // first.
    std::vector<std::string> calls;  // after createTap and setVolume
    // Tells whether the controller shows the restored setting, or shows nothing where the value
    // was too small to count.
    std::function<bool(const MixerViewModel&)> shown;
};

TEST_F(MixerTappingTest, TappingRestoresEachSavedSettingOnlyWhenItCounts) {
    const std::vector<float> eq{0, 0, 3.0f, 0, 0, 0, 0, 0, 0, 0};
    // Whether the record holds the field (a set optional, a raised flag).
    auto has = [](auto field) {
        return [field](const MixerViewModel& m) {
            const AppMixerRecord* r = m.record(kPID);
            return r && static_cast<bool>(r->*field);
        };
    };
    auto none = [](const MixerViewModel&) { return true; };
    const std::vector<RestoreCase> cases = {
        {"nothing beyond the volume", [](AppSettings&) {}, {}, none},
        {"muted", [](AppSettings& s) { s.isMuted = true; }, {"setMuted 7 true"}, has(&AppMixerRecord::muted)},
        {"device present",
         [](AppSettings& s) { s.outputDeviceUID = "headphones"; },
         {"routeToDevice 7 headphones"},
         has(&AppMixerRecord::outputDeviceUID)},
        {"device not connected",
         [](AppSettings& s) { s.outputDeviceUID = "usb-dac"; },
         {},
         [](const MixerViewModel& m) { return valuesOf(m, &AppMixerRecord::outputDeviceUID).empty(); }},
        {"equaliser with a 3 dB band", [&](AppSettings& s) { s.eqPreset = dsp::EQPreset(eq); }, tenBands(kPID, eq),
         has(&AppMixerRecord::eq)},
        {"equaliser below 0.05 dB",
         [](AppSettings& s) {
             // Both gains are under 0.05 dB in magnitude, so the preset counts as flat and no
             // setEQ call is made.
             s.eqPreset = dsp::EQPreset({0.04f, -0.049f});
         },
         {},
         [](const MixerViewModel& m) { return valuesOf(m, &AppMixerRecord::eq).empty(); }},
        {"balance", [](AppSettings& s) { s.balance = -0.3f; }, {"setBalance 7 -0.3"}, has(&AppMixerRecord::balance)},
        {"balance of 0.01",
         [](AppSettings& s) { s.balance = 0.01f; },
         {},
         [](const MixerViewModel& m) { return valuesOf(m, &AppMixerRecord::balance).empty(); }},
        {"compressor",
         [](AppSettings& s) { s.compressorPreset = dsp::CompressorPreset::vocal(); },
         {"setCompressor 7 on"},
         has(&AppMixerRecord::compressor)},
        {"compressor at ratio 1",
         [](AppSettings& s) { s.compressorPreset = dsp::CompressorPreset::off(); },
         {},
         [](const MixerViewModel& m) { return valuesOf(m, &AppMixerRecord::compressor).empty(); }},
        {"limiter",
         [](AppSettings& s) { s.limiterEnabled = true; },
         {"setLimiterEnabled 7 true"},
         has(&AppMixerRecord::limiterEnabled)},
        {"normaliser",
         [](AppSettings& s) { s.normalizationEnabled = true; },
         {"setNormalizationEnabled 7 true"},
         has(&AppMixerRecord::normalizationEnabled)},
        {"width",
         [](AppSettings& s) { s.stereoWidth = 1.5f; },
         {"setStereoWidth 7 1.5"},
         has(&AppMixerRecord::stereoWidth)},
        {"width within 0.01 of 1",
         [](AppSettings& s) { s.stereoWidth = 1.01f; },
         {},
         [](const MixerViewModel& m) { return valuesOf(m, &AppMixerRecord::stereoWidth).empty(); }},
        {"crossfeed",
         [](AppSettings& s) { s.crossfeedAmount = 0.3f; },
         {"setCrossfeed 7 0.3"},
         has(&AppMixerRecord::crossfeedAmount)},
        {"crossfeed of 0.01",
         [](AppSettings& s) { s.crossfeedAmount = 0.01f; },
         {},
         [](const MixerViewModel& m) { return valuesOf(m, &AppMixerRecord::crossfeedAmount).empty(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh controller and fakes, so calls, saves and records from the case
        // before cannot leak into it.
        model.reset();
        store = std::make_shared<testing::FakeSettingsStore>();
        engine = std::make_shared<testing::ScriptedTapEngine>();
        // Saved untapped with volume 0.5, so the restore comes from toggleTap and not from a
        // refresh.
        AppSettings saved = defaultRecord(false);
        saved.volume = 0.5f;
        c.saved(saved);
        store->records["org.example.Player"] = saved;
        auto& m = makeScripted();
        platform::ScopedLogCapture capture;

        m.toggleTap(player);

        std::vector<std::string> expected{"createTap 7 1007", "setVolume 7 0.5"};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        // The exact list also proves that a setting too small to count issues no engine call at
        // all.
        EXPECT_EQ(engine->recorder.calls, expected);
        EXPECT_FLOAT_EQ(m.volume(kPID), 0.5f);
        EXPECT_TRUE(c.shown(m));
        // Exactly one log line, with the volume printed to six decimals, whichever settings were
        // restored.
        EXPECT_EQ(capture.sink().messages(), (std::vector<std::string>{"Restored settings for 'Player' vol=0.500000"}));
        ASSERT_FALSE(store->saves.empty());
        EXPECT_TRUE(store->saves.back().second.isTapped) << "the record is rewritten as tapped";
        // An EQ preset is saved only when the controller holds one, so a flat preset that was not
        // applied is not saved back.
        EXPECT_EQ(store->saves.back().second.eqPreset.has_value(), valuesOf(m, &AppMixerRecord::eq).count(kPID) != 0);
    }
}

TEST_F(MixerTappingTest, UntappingSavesThePresetsAsHeldWithTheTappedFlagOff) {
    auto& m = makeScripted();
    m.toggleTap(player);
    m.setVolume(kPID, 0.8f);
    // A flat preset, unlike an unset one, is saved as a preset value.
    m.resetEQ(kPID);  // a flat preset, held as it is
    m.setCompressor(kPID, compressorToVariant(dsp::CompressorPreset::off()));
    m.routeApp(kPID, "headphones");
    // Cleared so that only the untap's own calls are checked below.
    engine->calls().clear();

    m.toggleTap(player);

    AppSettings expected = defaultRecord(false);
    expected.volume = 0.8f;
    expected.outputDeviceUID = "headphones";
    expected.eqPreset = dsp::EQPreset();
    expected.compressorPreset = dsp::CompressorPreset::off();
    // The whole saved record is compared, so any field the untap would drop or invent fails here.
    EXPECT_EQ(store->records.at("org.example.Player"), expected);
    EXPECT_EQ(engine->recorder.calls, (std::vector<std::string>{"removeTap 7"}));
    // With its only tap gone, the level timer stops.
    EXPECT_FALSE(m.levelTimerInterval());
}

TEST_F(MixerTappingTest, WhichMapsUntapAndRetapClear) {
    // Each row prepares a fresh controller for kPID (radio is tapped too) through its public calls,
    // the engine's answers and time, and tells whether what it prepared still holds: read from the
    // record, or seen in what the controller does next (for bookkeeping that only a tapped
    // process shows, after tapping it again).
    using Holds = std::function<bool()>;
    // Reads one field of kPID's record: true when a record exists and the field is a set optional
    // or a raised flag.
    auto inRecord = [this](auto field) -> Holds {
        return [this, field]() {
            const AppMixerRecord* r = model->record(kPID);
            return r && static_cast<bool>(r->*field);
        };
    };
    struct Row {
        const char* map;
        std::function<void()> prepare;
        Holds holds;
        // Whether the untap or the retap action is expected to clear what prepare set; with no
        // action nothing may clear.
        bool untapClears;
        bool retapClears;
    };
    const auto fill = [this]() { fillEveryField(); };
    // The stall check: one every 8 s of shown windows; the sixteenth counted stall re-creates the tap.
    const auto stalledFor = [this](int checks) {
        return [this, checks]() {
            // Player and Radio are listed and tapped; with the popover shown, the stall checks
            // then count Player's silent tap.
            listAndTap({player, radio}, {kPID, 8});
            showAndCheckStalls(checks);
        };
    };
    const auto heardThenSilentFor = [this](int silentChecks) {
        return [this, silentChecks]() {
            listAndTap({player, radio}, {kPID, 8});
            // A running callback count and a 0.2 input peak over two checks mark the tap as having
            // delivered audio; the peak then drops to zero for the given number of checks.
            engine->callbackCounts[kPID] = 500;
            engine->inputPeaks[kPID] = 0.2f;
            showAndCheckStalls(2);
            engine->inputPeaks[kPID] = 0.0f;
            executor.advance(silentChecks * kStallCheckSeconds);
        };
    };
    // Whether the tap is re-created within (after, upTo] stall checks from now.
    const auto recreatedBetween = [this](int after, int upTo) -> Holds {
        return [this, after, upTo]() {
            // A clear state must hold no recreation after `after` checks and one by `upTo`. For
            // (0, 14) no recreation is needed at once, but one must come within 14 checks, 112 s.
            tapAgain();
            engine->calls().clear();
            executor.advance(after * kStallCheckSeconds);
            if (recreations() != 0) return false;
            executor.advance((upTo - after) * kStallCheckSeconds);
            return recreations() != 0;
        };
    };
    const auto neverRecreatedWithin = [this](int checks) -> Holds {
        return [this, checks]() {
            tapAgain();
            engine->calls().clear();
            executor.advance(checks * kStallCheckSeconds);
            // True when the tap survives this many checks, 136 s for 17, with no createTap for
            // kPID.
            return recreations() == 0;
        };
    };
    const auto deadFor = [this](int refreshes) {
        return [this, refreshes]() {
            listAndTap({player, radio}, {kPID, 8});
            // Each refresh with both applications listed counts once against a tap whose render
            // callback never runs.
            for (int i = 0; i < refreshes; ++i) refreshWith({player, radio});
        };
    };
    const std::vector<Row> table = {
        {"tappedPIDs", fill, inRecord(&AppMixerRecord::tapped), true, false},
        {"mutedPIDs", fill, inRecord(&AppMixerRecord::muted), true, false},
        {"tappedAppNames", fill, inRecord(&AppMixerRecord::tappedName), true, false},
        {"tappedBundleIDs", fill, inRecord(&AppMixerRecord::settingsKey), true, false},
        {"volumes", fill, inRecord(&AppMixerRecord::volume), true, false},
        {"appOutputDevices", fill, inRecord(&AppMixerRecord::outputDeviceUID), true, false},
        {"eqSettings", fill, inRecord(&AppMixerRecord::eq), true, false},
        {"audioLevels", fill, inRecord(&AppMixerRecord::peak), true, false},
        {"balances", fill, inRecord(&AppMixerRecord::balance), true, false},
        {"compressorSettings", fill, inRecord(&AppMixerRecord::compressor), true, false},
        {"recordingPIDs (the recording is stopped)", fill, inRecord(&AppMixerRecord::recording), true, true},
        {"recordingDurations", fill, inRecord(&AppMixerRecord::recordingDuration), true, true},
        // Five stalls counted: eleven more re-create the tap, sixteen after a fresh start.
        {"stallPollCounts", stalledFor(5), recreatedBetween(0, 14), true, false},
        // A tap that has delivered audio is not counted as stalled while its callbacks run, until
        // forty silent checks forget the audio.
        {"hasReceivedAudio", heardThenSilentFor(0), neverRecreatedWithin(17), true, false},
        // Thirty silent checks: ten more forget the audio and fifteen more re-create the tap;
        // counted afresh it is re-created at the sixteenth check.
        {"silentSinceAudioCount", heardThenSilentFor(30), recreatedBetween(17, 28), true, false},
        {"soloedPIDs (the solo ends)", fill, inRecord(&AppMixerRecord::soloed), true, false},
        {"audioRmsLevels", fill, inRecord(&AppMixerRecord::rms), true, false},
        {"limiterEnabled", fill, inRecord(&AppMixerRecord::limiterEnabled), true, false},
        {"normalizationEnabled", fill, inRecord(&AppMixerRecord::normalizationEnabled), true, false},
        {"normalizationGain", fill, inRecord(&AppMixerRecord::normalizationGain), true, false},
        {"stereoWidths", fill, inRecord(&AppMixerRecord::stereoWidth), true, false},
        {"crossfeedAmounts", fill, inRecord(&AppMixerRecord::crossfeedAmount), true, false},
        {"noiseGateEnabled", fill, inRecord(&AppMixerRecord::noiseGateEnabled), true, false},
        {"noiseGateThresholds", fill, inRecord(&AppMixerRecord::noiseGateThreshold), true, false},
        {"compressorGainReduction", fill, inRecord(&AppMixerRecord::gainReduction), true, false},
        {"processStats", fill, inRecord(&AppMixerRecord::processStats), true, false},
        // The CPU sample of the last statistics: the next figure is the growth since it, where a
        // first sample shows 0.
        {"lastCPUTimes", fill,
         [this]() {
             tapAgain();
             proc.write(kPID, 200, 0, 13, 900ull << 20, 768);
             const AppMixerRecord* r = nullptr;
             // Polls at 60 ticks a second for up to 2 s until the reading with thread count 13
             // appears.
             for (int tick = 0; tick < 120 && !(r && r->processStats && r->processStats->threadCount == 13); ++tick) {
                 executor.advance(1.0 / 60);
                 r = model->record(kPID);
             }
             // CPU is above 0 only when the previous sample, 100, was kept; a cleared sample makes
             // this the first, which shows 0.
             return r && r->processStats && r->processStats->threadCount == 13 && r->processStats->cpuPercent > 0;
         },
         false, false},
        {"lastActiveTime", fill, [this]() { return lastActiveSeconds(*model, kPID).has_value(); }, false, false},
        // Three refreshes counted against a tap whose render callback never ran: seven more
        // rebuild it, ten after a fresh start.
        {"deadTapPollCounts", deadFor(3),
         [this]() {
             tapAgain();
             engine->calls().clear();
             // Only seven more refreshes: a rebuild comes only if the three counted before the
             // action survived it.
             for (int i = 0; i < kDeadTapRefreshes - 3; ++i) refreshWith({player, radio});
             return recreations() != 0;
         },
         false, false},
        // Rebuilt once: the next rebuild is the second attempt.
        {"deadTapRebuildCount", deadFor(kDeadTapRefreshes),
         [this]() {
             tapAgain();
             platform::ScopedLogCapture logs;
             // A rebuild logged as attempt 2 proves that the count of one earlier rebuild was
             // kept.
             for (int i = 0; i < kDeadTapRefreshes; ++i) refreshWith({player, radio});
             return logs.sink().contains("Dead tap detected for PID 7 (Player) — rebuilding (attempt 2)");
         },
         false, false},
        // Re-created as a stalled tap: not counted again until it delivers audio.
        {"consecutiveRetapCount", stalledFor(17), neverRecreatedWithin(17), false, false},
    };
    // Each row runs three times, with no action, with an untap and with a retap, each on a fresh
    // controller.
    for (const auto& row : table) {
        SCOPED_TRACE(row.map);
        for (const char* action : {"none", "untap", "retap"}) {
            SCOPED_TRACE(action);
            makeAfresh();
            row.prepare();
            if (action == std::string("untap")) model->toggleTap(player);
            if (action == std::string("retap")) model->retap(kPID);
            const bool clears = action == std::string("untap")   ? row.untapClears
                                : action == std::string("retap") ? row.retapClears
                                                                 : false;
            // For example, tappedPIDs after an untap must not hold, while lastActiveTime must
            // still hold after either action.
            EXPECT_EQ(row.holds(), !clears);
        }
    }
}

TEST_F(MixerTappingTest, UntappingARecordingApplicationFinishesTheFileBeforeTheTapGoes) {
    auto& m = makeScripted();
    refreshWith({player, radio});
    fillEveryField();
    engine->calls().clear();

    m.toggleTap(player);

    const auto& calls = engine->recorder.calls;
    // The file must be stopped before the tap is removed; the order of the two calls is checked
    // next.
    auto stop = std::find(calls.begin(), calls.end(), "stopRecording 7");
    auto remove = std::find(calls.begin(), calls.end(), "removeTap 7");
    ASSERT_NE(stop, calls.end());
    EXPECT_LT(stop, remove);
    EXPECT_EQ(m.lastRecordingURL(), std::filesystem::path("/music/Player.wav"));
    EXPECT_EQ(m.lastRecordingAppName(), "Player");
    EXPECT_TRUE(m.showRecordingComplete());
    // The completion banner lasts 8 s: still shown at 7.9 s, gone at 8.0 s.
    executor.advance(7.9);
    EXPECT_TRUE(m.showRecordingComplete());
    executor.advance(0.1);
    EXPECT_FALSE(m.showRecordingComplete());
}

TEST_F(MixerTappingTest, UntappingTheSoloedApplicationEndsItsSolo) {
    auto& m = makeScripted();
    const auto third = makeApp(9, "Podcasts");
    refreshWith({player, radio, third});
    for (const auto& app : {player, radio, third}) m.toggleTap(app);
    // Podcasts' own mute separates the user's mutes from those the solo adds.
    m.toggleMute(9);  // muted before the solo
    m.toggleSolo(kPID);
    ASSERT_EQ(pidsWhere(m, &AppMixerRecord::muted), (MixerViewModel::PIDSet{8, 9}));
    engine->calls().clear();

    m.toggleTap(player);

    EXPECT_TRUE(pidsWhere(m, &AppMixerRecord::soloed).empty());
    EXPECT_EQ(pidsWhere(m, &AppMixerRecord::muted), (MixerViewModel::PIDSet{9}))
        << "the mutes from before the solo come back";
    // Only Radio, muted by the solo alone, is unmuted.
    EXPECT_EQ(engine->recorder.callsNamed("setMuted"), (std::vector<std::string>{"setMuted 8 false"}));
    EXPECT_TRUE(newSoloStartsAfresh(8));
}

TEST_F(MixerTappingTest, RetapHandsTheNewTapTheWholeState) {
    auto& m = makeScripted();
    refreshWith({player, radio});
    fillEveryField();
    // The recording is stopped first, so the retap has none to carry over and the expected calls
    // list no recording.
    m.stopRecording(kPID);
    engine->calls().clear();
    const auto saves = store->saves.size();

    m.retap(kPID);

    // The whole state is replayed in this order: volume, mute, route, ten EQ bands, then the
    // effects.
    std::vector<std::string> expected{"removeTap 7", "createTap 7 none", "setVolume 7 0.7", "setMuted 7 true",
                                      "routeToDevice 7 headphones"};
    const auto eq = tenBands(kPID, {0, 0, 4.0f, 0, 0, 0, 0, 0, 0, 0});
    expected.insert(expected.end(), eq.begin(), eq.end());
    for (const char* call :
         {"setBalance 7 0.2", "setCompressor 7 on", "setLimiterEnabled 7 true", "setNormalizationEnabled 7 true",
          "setStereoWidth 7 1.4", "setCrossfeed 7 0.5", "setNoiseGate 7 true -40"})
        expected.push_back(call);
    EXPECT_EQ(engine->recorder.calls, expected);
    // A retap changes no setting, so the store sees no new save.
    EXPECT_EQ(store->saves.size(), saves) << "re-tapping saves nothing";
}

TEST_F(MixerTappingTest, RetapToAVanishedDeviceFallsBackToTheDefaultOutput) {
    auto& m = makeScripted();
    m.toggleTap(player);
    m.routeApp(kPID, "headphones");
    // With the headphones gone, the retap issues no routeToDevice and the route falls back to the
    // default output, empty in the record.
    audio.removeDevice(headphones);
    engine->calls().clear();

    m.retap(kPID);

    EXPECT_TRUE(engine->recorder.callsNamed("routeToDevice").empty());
    EXPECT_FALSE(m.outputDeviceUID(kPID));
}

TEST_F(MixerTappingTest, FailedRetapKeepsTheControllersState) {
    auto& m = makeScripted();
    m.toggleTap(player);
    m.setVolume(kPID, 0.4f);
    engine->recorder.failCreate = {kPID};
    engine->calls().clear();

    m.retap(kPID);

    // The retap stops after the failed createTap and issues no setting call, yet the controller
    // keeps the tap and its volume.
    EXPECT_EQ(engine->recorder.calls, (std::vector<std::string>{"removeTap 7", "createTap 7 none"}));
    EXPECT_TRUE(m.isTapped(kPID));
    EXPECT_FLOAT_EQ(m.volume(kPID), 0.4f);
}

TEST_F(MixerTappingTest, RetapCountSurvivesUntapAndTapAgain) {
    auto& m = makeScripted();
    refreshWith({player, radio});
    m.toggleTap(player);
    engine->calls().clear();
    // The render callback never runs: the stall check re-creates the tap.
    showAndCheckStalls(17);
    // Exactly one re-creation after 17 checks with a render callback that never runs.
    ASSERT_EQ(recreations(), 1);
    m.toggleTap(player);
    // An untap followed by a new tap must not reset the count of the earlier re-creation.
    m.toggleTap(player);
    engine->calls().clear();
    executor.advance(17 * kStallCheckSeconds);
    EXPECT_EQ(recreations(), 0) << "a re-created tap is not counted again until it delivers audio";
}

}  // namespace
}  // namespace tessaphone::control
