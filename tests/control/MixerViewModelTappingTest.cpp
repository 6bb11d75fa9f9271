// Tapping (with the saved settings it restores), untapping (what it saves and which maps it
// clears), and re-tapping (the whole state handed to the new tap).

#include "support/MixerTestFixture.h"
#include "support/RecordViews.h"

#include <algorithm>
#include <functional>
#include <sstream>

namespace tessaphone::control {
namespace {

using testing::pidsWhere;
using testing::valuesOf;

using Access = MixerViewModelTestAccess;
using testing::makeApp;

using testing::kPID;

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
    return AppSettings{1.0f, false, std::nullopt, tapped, std::nullopt, 0.0f, std::nullopt, false, false, 1.0f, 0.0f};
}

class MixerTappingTest : public testing::MixerTest {
protected:
    MixerTappingTest() { headphones = addOutput("headphones"); }
    const engine::AudioApp player = makeApp(kPID, "Player", "org.example.Player");
    const engine::AudioApp radio = makeApp(8, "Radio");
    platform::AudioObjectID headphones = 0;
};

TEST_F(MixerTappingTest, TappingWithoutSavedSettingsStartsAtUnityAndSavesDefaults) {
    auto& m = make();
    refreshWith({player});
    m.toggleTap(player);

    EXPECT_EQ(taps->calls, (std::vector<std::string>{"createTap 7 1007"}));
    EXPECT_TRUE(m.isTapped(kPID));
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::volume), (MixerViewModel::PIDMap<float>{{kPID, 1.0f}}));
    EXPECT_TRUE(pidsWhere(m, &AppMixerRecord::muted).empty() && valuesOf(m, &AppMixerRecord::eq).empty() && valuesOf(m, &AppMixerRecord::balance).empty() &&
                valuesOf(m, &AppMixerRecord::compressor).empty() && valuesOf(m, &AppMixerRecord::outputDeviceUID).empty());
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::tappedName).at(kPID), "Player");
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::settingsKey).at(kPID), "org.example.Player");
    ASSERT_EQ(store->saves.size(), 1u);
    EXPECT_EQ(store->saves[0].first, "org.example.Player");
    EXPECT_EQ(store->saves[0].second, defaultRecord(true));
    EXPECT_EQ(m.levelTimerInterval(), 0.125);
}

TEST_F(MixerTappingTest, ATapStartedOnTheStreamsOwnOutputShowsAndSavesItAsTheRoute) {
    taps->streamRoutes[kPID] = "headphones";
    auto& m = make();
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
    taps->streamRoutes[kPID] = "speakers";
    auto& m = make();
    refreshWith({player});  // restores the saved tap

    EXPECT_EQ(valuesOf(m, &AppMixerRecord::outputDeviceUID), (MixerViewModel::PIDMap<std::string>{{kPID, "headphones"}}));
}

TEST_F(MixerTappingTest, SettingsKeyIsTheNameWhenThereIsNoBundleIdentifier) {
    auto& m = make();
    m.toggleTap(radio);
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::settingsKey).at(8), "Radio");
    EXPECT_EQ(store->saves.back().first, "Radio");
}

TEST_F(MixerTappingTest, FailedTapChangesNothing) {
    auto& m = make();
    taps->failCreate = {kPID};
    m.toggleTap(player);
    EXPECT_FALSE(m.isTapped(kPID));
    EXPECT_TRUE(valuesOf(m, &AppMixerRecord::volume).empty());
    EXPECT_TRUE(store->saves.empty());
    EXPECT_FALSE(m.levelTimerInterval());
}

struct RestoreCase {
    const char* name;
    std::function<void(AppSettings&)> saved;
    std::vector<std::string> calls;  // after createTap and setVolume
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
        {"device present", [](AppSettings& s) { s.outputDeviceUID = "headphones"; }, {"routeToDevice 7 headphones"},
         has(&AppMixerRecord::outputDeviceUID)},
        {"device not connected", [](AppSettings& s) { s.outputDeviceUID = "usb-dac"; }, {},
         [](const MixerViewModel& m) { return valuesOf(m, &AppMixerRecord::outputDeviceUID).empty(); }},
        {"equaliser with a 3 dB band", [&](AppSettings& s) { s.eqPreset = dsp::EQPreset(eq); }, tenBands(kPID, eq),
         has(&AppMixerRecord::eq)},
        {"equaliser below 0.05 dB", [](AppSettings& s) { s.eqPreset = dsp::EQPreset({0.04f, -0.049f}); }, {},
         [](const MixerViewModel& m) { return valuesOf(m, &AppMixerRecord::eq).empty(); }},
        {"balance", [](AppSettings& s) { s.balance = -0.3f; }, {"setBalance 7 -0.3"}, has(&AppMixerRecord::balance)},
        {"balance of 0.01", [](AppSettings& s) { s.balance = 0.01f; }, {},
         [](const MixerViewModel& m) { return valuesOf(m, &AppMixerRecord::balance).empty(); }},
        {"compressor", [](AppSettings& s) { s.compressorPreset = dsp::CompressorPreset::vocal(); },
         {"setCompressor 7 on"}, has(&AppMixerRecord::compressor)},
        {"compressor at ratio 1", [](AppSettings& s) { s.compressorPreset = dsp::CompressorPreset::off(); }, {},
         [](const MixerViewModel& m) { return valuesOf(m, &AppMixerRecord::compressor).empty(); }},
        {"limiter", [](AppSettings& s) { s.limiterEnabled = true; }, {"setLimiterEnabled 7 true"},
         has(&AppMixerRecord::limiterEnabled)},
        {"normaliser", [](AppSettings& s) { s.normalizationEnabled = true; }, {"setNormalizationEnabled 7 true"},
         has(&AppMixerRecord::normalizationEnabled)},
        {"width", [](AppSettings& s) { s.stereoWidth = 1.5f; }, {"setStereoWidth 7 1.5"},
         has(&AppMixerRecord::stereoWidth)},
        {"width within 0.01 of 1", [](AppSettings& s) { s.stereoWidth = 1.01f; }, {},
         [](const MixerViewModel& m) { return valuesOf(m, &AppMixerRecord::stereoWidth).empty(); }},
        {"crossfeed", [](AppSettings& s) { s.crossfeedAmount = 0.3f; }, {"setCrossfeed 7 0.3"},
         has(&AppMixerRecord::crossfeedAmount)},
        {"crossfeed of 0.01", [](AppSettings& s) { s.crossfeedAmount = 0.01f; }, {},
         [](const MixerViewModel& m) { return valuesOf(m, &AppMixerRecord::crossfeedAmount).empty(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetFakes();
        AppSettings saved = defaultRecord(false);
        saved.volume = 0.5f;
        c.saved(saved);
        store->records["org.example.Player"] = saved;
        auto& m = make();
        platform::ScopedLogCapture capture;

        m.toggleTap(player);

        std::vector<std::string> expected{"createTap 7 1007", "setVolume 7 0.5"};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(taps->calls, expected);
        EXPECT_FLOAT_EQ(m.volume(kPID), 0.5f);
        EXPECT_TRUE(c.shown(m));
        EXPECT_EQ(capture.sink().messages(), (std::vector<std::string>{"Restored settings for 'Player' vol=0.500000"}));
        ASSERT_FALSE(store->saves.empty());
        EXPECT_TRUE(store->saves.back().second.isTapped) << "the record is rewritten as tapped";
        EXPECT_EQ(store->saves.back().second.eqPreset.has_value(), valuesOf(m, &AppMixerRecord::eq).count(kPID) != 0);
    }
}

TEST_F(MixerTappingTest, UntappingSavesThePresetsAsHeldWithTheTappedFlagOff) {
    auto& m = make();
    m.toggleTap(player);
    m.setVolume(kPID, 0.8f);
    m.resetEQ(kPID);  // a flat preset, held as it is
    m.setCompressor(kPID, compressorToVariant(dsp::CompressorPreset::off()));
    m.routeApp(kPID, "headphones");
    taps->clearCalls();

    m.toggleTap(player);

    AppSettings expected = defaultRecord(false);
    expected.volume = 0.8f;
    expected.outputDeviceUID = "headphones";
    expected.eqPreset = dsp::EQPreset();
    expected.compressorPreset = dsp::CompressorPreset::off();
    EXPECT_EQ(store->records.at("org.example.Player"), expected);
    EXPECT_EQ(taps->calls, (std::vector<std::string>{"removeTap 7"}));
    EXPECT_FALSE(m.levelTimerInterval());
}

// Fills every per-process map and set of the controller for kPID (radio is tapped too), once
// discovery has listed both.
void fillEveryMap(MixerViewModel& m, testing::FakeTapEngine& taps, const engine::AudioApp& player,
                  const engine::AudioApp& radio) {
    m.toggleTap(player);
    m.toggleTap(radio);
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
    AppMixerRecord& record = Access::record(m, kPID);
    record.peak = 0.5f;
    record.rms = 0.3f;
    record.gainReduction = std::vector<float>{1, 2, 3};
    record.normalizationGain = 2.0f;
    record.processStats = ProcessStats{3.0, 100.0, 12, 900.0};
    Access::lastCPUTimes(m)[kPID] = {1, 2, 3.0};
    Access::lastActiveTime(m)[kPID] = platform::WallTime{};
    Access::stallPollCounts(m)[kPID] = 3;
    Access::hasReceivedAudio(m).insert(kPID);
    Access::silentSinceAudioCount(m)[kPID] = 4;
    Access::consecutiveRetapCount(m)[kPID] = 1;
    Access::deadTapPollCounts(m)[kPID] = 2;
    Access::deadTapRebuildCount(m)[kPID] = 1;
    record.recording = true;
    record.recordingDuration = 12.0;
    taps.stopFiles = {std::filesystem::path("/music/Player.wav"), std::nullopt};
}

TEST_F(MixerTappingTest, WhichMapsUntapAndRetapClear) {
    auto in = [](auto read) { return [read](const MixerViewModel& m) { return read(m).count(kPID) != 0; }; };
    auto inRecord = [](auto field) {
        return [field](const MixerViewModel& m) {
            const AppMixerRecord* r = m.record(kPID);
            return r && static_cast<bool>(r->*field);
        };
    };
    struct Row {
        const char* map;
        std::function<bool(const MixerViewModel&)> holds;
        bool untapClears;
        bool retapClears;
    };
    const std::vector<Row> table = {
        {"tappedPIDs", inRecord(&AppMixerRecord::tapped), true, false},
        {"mutedPIDs", inRecord(&AppMixerRecord::muted), true, false},
        {"tappedAppNames", inRecord(&AppMixerRecord::tappedName), true, false},
        {"tappedBundleIDs", inRecord(&AppMixerRecord::settingsKey), true, false},
        {"volumes", inRecord(&AppMixerRecord::volume), true, false},
        {"appOutputDevices", inRecord(&AppMixerRecord::outputDeviceUID), true, false},
        {"eqSettings", inRecord(&AppMixerRecord::eq), true, false},
        {"audioLevels", inRecord(&AppMixerRecord::peak), true, false},
        {"balances", inRecord(&AppMixerRecord::balance), true, false},
        {"compressorSettings", inRecord(&AppMixerRecord::compressor), true, false},
        {"recordingPIDs (the recording is stopped)", inRecord(&AppMixerRecord::recording), true, true},
        {"recordingDurations", inRecord(&AppMixerRecord::recordingDuration), true, true},
        {"stallPollCounts", in([](const MixerViewModel& m) -> const auto& { return Access::stallPollCounts(m); }), true, false},
        {"hasReceivedAudio", in([](const MixerViewModel& m) -> const auto& { return Access::hasReceivedAudio(m); }), true, false},
        {"silentSinceAudioCount", in([](const MixerViewModel& m) -> const auto& { return Access::silentSinceAudioCount(m); }), true, false},
        {"soloedPIDs (the solo ends)", inRecord(&AppMixerRecord::soloed), true, false},
        {"audioRmsLevels", inRecord(&AppMixerRecord::rms), true, false},
        {"limiterEnabled", inRecord(&AppMixerRecord::limiterEnabled), true, false},
        {"normalizationEnabled", inRecord(&AppMixerRecord::normalizationEnabled), true, false},
        {"normalizationGain", inRecord(&AppMixerRecord::normalizationGain), true, false},
        {"stereoWidths", inRecord(&AppMixerRecord::stereoWidth), true, false},
        {"crossfeedAmounts", inRecord(&AppMixerRecord::crossfeedAmount), true, false},
        {"noiseGateEnabled", inRecord(&AppMixerRecord::noiseGateEnabled), true, false},
        {"noiseGateThresholds", inRecord(&AppMixerRecord::noiseGateThreshold), true, false},
        {"compressorGainReduction", inRecord(&AppMixerRecord::gainReduction), true, false},
        {"processStats", inRecord(&AppMixerRecord::processStats), true, false},
        {"lastCPUTimes", in([](const MixerViewModel& m) -> const auto& { return Access::lastCPUTimes(m); }), false, false},
        {"lastActiveTime", in([](const MixerViewModel& m) -> const auto& { return Access::lastActiveTime(m); }), false, false},
        {"deadTapPollCounts", in([](const MixerViewModel& m) -> const auto& { return Access::deadTapPollCounts(m); }), false, false},
        {"deadTapRebuildCount", in([](const MixerViewModel& m) -> const auto& { return Access::deadTapRebuildCount(m); }), false, false},
        {"consecutiveRetapCount", in([](const MixerViewModel& m) -> const auto& { return Access::consecutiveRetapCount(m); }), false, false},
    };
    for (bool untap : {true, false}) {
        SCOPED_TRACE(untap ? "untap" : "retap");
        resetFakes();
        auto& m = make();
        refreshWith({player, radio});
        fillEveryMap(m, *taps, player, radio);
        for (const auto& row : table) ASSERT_TRUE(row.holds(m)) << "set-up: " << row.map;

        untap ? m.toggleTap(player) : m.retap(kPID);

        for (const auto& row : table)
            EXPECT_EQ(row.holds(m), !(untap ? row.untapClears : row.retapClears)) << row.map;
    }
}

TEST_F(MixerTappingTest, UntappingARecordingApplicationFinishesTheFileBeforeTheTapGoes) {
    auto& m = make();
    refreshWith({player, radio});
    fillEveryMap(m, *taps, player, radio);
    taps->clearCalls();

    m.toggleTap(player);

    const auto& calls = taps->calls;
    auto stop = std::find(calls.begin(), calls.end(), "stopRecording 7");
    auto remove = std::find(calls.begin(), calls.end(), "removeTap 7");
    ASSERT_NE(stop, calls.end());
    EXPECT_LT(stop, remove);
    EXPECT_EQ(m.lastRecordingURL(), std::filesystem::path("/music/Player.wav"));
    EXPECT_EQ(m.lastRecordingAppName(), "Player");
    EXPECT_TRUE(m.showRecordingComplete());
    executor.advance(7.9);
    EXPECT_TRUE(m.showRecordingComplete());
    executor.advance(0.1);
    EXPECT_FALSE(m.showRecordingComplete());
}

TEST_F(MixerTappingTest, UntappingTheSoloedApplicationEndsItsSolo) {
    auto& m = make();
    const auto third = makeApp(9, "Podcasts");
    refreshWith({player, radio, third});
    for (const auto& app : {player, radio, third}) m.toggleTap(app);
    m.toggleMute(9);  // muted before the solo
    m.toggleSolo(kPID);
    ASSERT_EQ(pidsWhere(m, &AppMixerRecord::muted), (MixerViewModel::PIDSet{8, 9}));
    taps->clearCalls();

    m.toggleTap(player);

    EXPECT_TRUE(pidsWhere(m, &AppMixerRecord::soloed).empty());
    EXPECT_EQ(pidsWhere(m, &AppMixerRecord::muted), (MixerViewModel::PIDSet{9})) << "the mutes from before the solo come back";
    EXPECT_EQ(taps->callsNamed("setMuted"), (std::vector<std::string>{"setMuted 8 false"}));
    EXPECT_TRUE(newSoloStartsAfresh(8));
}

TEST_F(MixerTappingTest, RetapHandsTheNewTapTheWholeState) {
    auto& m = make();
    refreshWith({player, radio});
    fillEveryMap(m, *taps, player, radio);
    Access::record(m, kPID).recording = false;
    taps->clearCalls();
    const auto saves = store->saves.size();

    m.retap(kPID);

    std::vector<std::string> expected{"removeTap 7",
                                      "createTap 7 none",
                                      "setVolume 7 0.7",
                                      "setMuted 7 true",
                                      "routeToDevice 7 headphones"};
    const auto eq = tenBands(kPID, {0, 0, 4.0f, 0, 0, 0, 0, 0, 0, 0});
    expected.insert(expected.end(), eq.begin(), eq.end());
    for (const char* call : {"setBalance 7 0.2", "setCompressor 7 on", "setLimiterEnabled 7 true",
                             "setNormalizationEnabled 7 true", "setStereoWidth 7 1.4", "setCrossfeed 7 0.5",
                             "setNoiseGate 7 true -40"})
        expected.push_back(call);
    EXPECT_EQ(taps->calls, expected);
    EXPECT_EQ(store->saves.size(), saves) << "re-tapping saves nothing";
}

TEST_F(MixerTappingTest, RetapToAVanishedDeviceFallsBackToTheDefaultOutput) {
    auto& m = make();
    m.toggleTap(player);
    m.routeApp(kPID, "headphones");
    audio.removeDevice(headphones);
    taps->clearCalls();

    m.retap(kPID);

    EXPECT_TRUE(taps->callsNamed("routeToDevice").empty());
    EXPECT_FALSE(m.outputDeviceUID(kPID));
}

TEST_F(MixerTappingTest, FailedRetapKeepsTheControllersState) {
    auto& m = make();
    m.toggleTap(player);
    m.setVolume(kPID, 0.4f);
    taps->failCreate = {kPID};
    taps->clearCalls();

    m.retap(kPID);

    EXPECT_EQ(taps->calls, (std::vector<std::string>{"removeTap 7", "createTap 7 none"}));
    EXPECT_TRUE(m.isTapped(kPID));
    EXPECT_FLOAT_EQ(m.volume(kPID), 0.4f);
}

TEST_F(MixerTappingTest, RetapCountSurvivesUntapAndTapAgain) {
    auto& m = make();
    m.toggleTap(player);
    Access::consecutiveRetapCount(m)[kPID] = 1;
    m.toggleTap(player);
    m.toggleTap(player);
    EXPECT_EQ(MixerViewModelTestAccess::consecutiveRetapCount(m).at(kPID), 1);
}

}  // namespace
}  // namespace tessaphone::control
