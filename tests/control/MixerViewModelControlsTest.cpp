// Per-application controls: controller map, engine call and save of each setter; values that are
// not finite; solo; routing with its log lines; and the queries' defaults.

#include "support/MixerTestFixture.h"
#include "support/RecordViews.h"

#include <functional>
#include <limits>

namespace tessaphone::control {
namespace {

using testing::RoleChanges;

using testing::pidsWhere;
using testing::valuesOf;

using testing::makeApp;

using testing::kPID;
// A pid that makeWithTaps never lists or taps.
constexpr platform::ProcessID kUntapped = 99;

class MixerControlsTest : public testing::MixerTest {
protected:
    // The headphones output exists before every model is made, so routing can name it.
    MixerControlsTest() { addOutput("headphones"); }
    // Lists an application named "App<pid>" for each pid and taps it. The engine calls and saves
    // made during setup are then cleared, so checks see only what the test itself causes.
    MixerViewModel& makeWithTaps(const std::vector<platform::ProcessID>& pids) {
        auto& m = make();
        std::vector<engine::AudioApp> apps;
        for (auto pid : pids) apps.push_back(makeApp(pid, "App" + std::to_string(pid)));
        listAndTap(apps, pids);
        taps->clearCalls();
        store->saves.clear();
        return m;
    }
};

struct SetterCase {
    const char* name;
    std::function<void(MixerViewModel&, platform::ProcessID)> set;
    std::string engineCall;  // with "#" for the pid; empty = none
    // Whether the record holds the field after the setter has run.
    std::function<bool(const MixerViewModel&, platform::ProcessID)> stored;
    // When set, the setter ignores an untapped pid completely. Otherwise it stores the value and
    // calls the engine even for an untapped pid.
    bool tappedOnly;
    // Whether a tapped process's settings are saved after the call.
    bool saves;
};

std::vector<SetterCase> setterCases() {
    // Whether the record holds the field (a set optional, a raised flag).
    auto entry = [](auto field) {
        // Applies the member pointer to the record. A missing record counts as not held, and
        // static_cast<bool> covers both optionals and plain flags.
        return [field](const MixerViewModel& m, platform::ProcessID pid) {
            const AppMixerRecord* r = m.record(pid);
            return r && static_cast<bool>(r->*field);
        };
    };
    // The noise gate is the one case that stores and calls the engine but saves nothing.
    return {
        {"volume", [](auto& m, auto pid) { m.setVolume(pid, 0.5f); }, "setVolume # 0.5", entry(&AppMixerRecord::volume),
         false, true},
        {"mute", [](auto& m, auto pid) { m.toggleMute(pid); }, "setMuted # true", entry(&AppMixerRecord::muted), false,
         true},
        {"equaliser band", [](auto& m, auto pid) { m.setEQ(pid, 4, -3.0f); }, "setEQ # 4 -3", entry(&AppMixerRecord::eq),
         true, true},
        {"compressor",
         [](auto& m, auto pid) { m.setCompressor(pid, compressorToVariant(dsp::CompressorPreset::gentle())); },
         "setCompressor # on", entry(&AppMixerRecord::compressor), false, true},
        {"limiter", [](auto& m, auto pid) { m.setLimiterEnabled(pid, true); }, "setLimiterEnabled # true",
         entry(&AppMixerRecord::limiterEnabled), false, true},
        {"normaliser", [](auto& m, auto pid) { m.setNormalizationEnabled(pid, true); }, "setNormalizationEnabled # true",
         entry(&AppMixerRecord::normalizationEnabled), false, true},
        {"width", [](auto& m, auto pid) { m.setStereoWidth(pid, 0.5f); }, "setStereoWidth # 0.5",
         entry(&AppMixerRecord::stereoWidth), false, true},
        {"crossfeed", [](auto& m, auto pid) { m.setCrossfeed(pid, 0.4f); }, "setCrossfeed # 0.4",
         entry(&AppMixerRecord::crossfeedAmount), false, true},
        {"balance", [](auto& m, auto pid) { m.setBalance(pid, -0.5f); }, "setBalance # -0.5",
         entry(&AppMixerRecord::balance), true, true},
        {"noise gate", [](auto& m, auto pid) { m.setNoiseGate(pid, true, -45.0f); }, "setNoiseGate # true -45",
         entry(&AppMixerRecord::noiseGateThreshold), true, false},
    };
}

// Replaces the first '#' with the pid, so "setVolume # 0.5" for pid 7 becomes "setVolume 7 0.5".
// Every case contains exactly one '#'.
std::string forPID(std::string call, platform::ProcessID pid) {
    call.replace(call.find('#'), 1, std::to_string(pid));
    return call;
}

// Each case starts from fresh fakes and a freshly tapped kPID.
TEST_F(MixerControlsTest, EachSetterWritesItsMapCallsTheEngineAndSaves) {
    for (const auto& c : setterCases()) {
        SCOPED_TRACE(c.name);
        resetFakes();
        auto& m = makeWithTaps({kPID});

        c.set(m, kPID);

        EXPECT_TRUE(c.stored(m, kPID));
        EXPECT_EQ(taps->calls, (std::vector<std::string>{forPID(c.engineCall, kPID)}));
        EXPECT_EQ(store->saves.size(), c.saves ? 1u : 0u);
        if (c.saves) {
            // kPID's settings are stored under "App7", the name makeWithTaps gave it.
            EXPECT_EQ(store->saves[0].first, "App7");
        }
    }
}

// For an untapped process, setters that are not tapped-only still store the value and call the
// engine once; tapped-only setters do neither. No setter saves, because an untapped process has no
// settings key.
TEST_F(MixerControlsTest, OnAnUntappedProcessOnlyTheTappedOnlySettersDoNothing) {
    for (const auto& c : setterCases()) {
        SCOPED_TRACE(c.name);
        resetFakes();
        auto& m = makeWithTaps({kPID});

        c.set(m, kUntapped);

        EXPECT_EQ(c.stored(m, kUntapped), !c.tappedOnly);
        EXPECT_EQ(taps->calls.size(), c.tappedOnly ? 0u : 1u);
        EXPECT_TRUE(store->saves.empty()) << "an untapped process has no settings key";
    }
}

// Checks that NaN or infinite values reach neither the engine, the store nor the records.
TEST_F(MixerControlsTest, ValuesThatAreNotFiniteChangeNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::function<void(MixerViewModel&)> set;
    };
    dsp::CompressorPreset badCompressor = dsp::CompressorPreset::gentle();
    // A single non-finite field inside one band must reject the whole compressor preset.
    badCompressor.bands[1].makeupGain = inf;
    const Case cases[] = {
        {"volume NaN", [&](auto& m) { m.setVolume(kPID, nan); }},
        {"volume infinite", [&](auto& m) { m.setVolume(kPID, inf); }},
        {"equaliser gain", [&](auto& m) { m.setEQ(kPID, 1, -inf); }},
        {"balance", [&](auto& m) { m.setBalance(kPID, nan); }},
        {"width", [&](auto& m) { m.setStereoWidth(kPID, inf); }},
        {"crossfeed", [&](auto& m) { m.setCrossfeed(kPID, nan); }},
        {"gate threshold", [&](auto& m) { m.setNoiseGate(kPID, true, nan); }},
        {"compressor with an infinite band value",
         [&](auto& m) { m.setCompressor(kPID, compressorToVariant(badCompressor)); }},
        {"whole equaliser preset from a view", [&](auto& m) { m.setEQSettingsEntry(kPID, dsp::EQPreset({nan})); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetFakes();
        auto& m = makeWithTaps({kPID});
        // A snapshot of the volumes before the call, compared afterwards to show nothing changed.
        const auto volumes = valuesOf(m, &AppMixerRecord::volume);
        c.set(m);
        EXPECT_TRUE(taps->calls.empty());
        EXPECT_TRUE(store->saves.empty());
        EXPECT_EQ(valuesOf(m, &AppMixerRecord::volume), volumes);
        // None of the other controls may gain an entry from a rejected value.
        EXPECT_TRUE(
            valuesOf(m, &AppMixerRecord::eq).empty() && valuesOf(m, &AppMixerRecord::balance).empty() &&
            valuesOf(m, &AppMixerRecord::stereoWidth).empty() && valuesOf(m, &AppMixerRecord::crossfeedAmount).empty() &&
            valuesOf(m, &AppMixerRecord::noiseGateEnabled).empty() && valuesOf(m, &AppMixerRecord::compressor).empty());
    }
}

// A flat equaliser and a compressor with a ratio of 1.04 stay shown in the record but are not
// written to the store. A ratio of 1.05 is written.
TEST_F(MixerControlsTest, PresetsThatDoNothingStayShownButAreNotSaved) {
    auto& m = makeWithTaps({kPID});
    m.setEQ(kPID, 3, 6.0f);
    m.resetEQ(kPID);
    // resetEQ sends all ten bands as zero: one setEQ call before it plus ten from it gives 11.
    EXPECT_EQ(taps->callsNamed("setEQ").size(), 11u) << "one band, then ten zeros";
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::eq).at(kPID), dsp::EQPreset());
    EXPECT_FALSE(store->records.at("App7").eqPreset);

    dsp::CompressorPreset barely = dsp::CompressorPreset::off();
    barely.bands[0].ratio = 1.04f;
    m.setCompressor(kPID, compressorToVariant(barely));
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::compressor).at(kPID), barely);
    EXPECT_FALSE(store->records.at("App7").compressorPreset);
    barely.bands[0].ratio = 1.05f;
    m.setCompressor(kPID, compressorToVariant(barely));
    EXPECT_TRUE(store->records.at("App7").compressorPreset);
}

// Only band indices 0 to 9 are accepted. Both -1 and 10 change nothing, and band 9 is accepted.
TEST_F(MixerControlsTest, EqualiserBandsOutsideTheTenAreIgnored) {
    auto& m = makeWithTaps({kPID});
    m.setEQ(kPID, -1, 3.0f);
    m.setEQ(kPID, 10, 3.0f);
    EXPECT_TRUE(taps->calls.empty());
    EXPECT_TRUE(valuesOf(m, &AppMixerRecord::eq).empty());
    m.setEQ(kPID, 9, 3.0f);
    EXPECT_FLOAT_EQ(valuesOf(m, &AppMixerRecord::eq).at(kPID).gains[9], 3.0f);
}

// A volume of 3.0 is kept as given in the record and the store, and passed unchanged to the
// engine; any clamping happens in the engine.
TEST_F(MixerControlsTest, VolumeIsStoredAsGivenWhileTheEngineClamps) {
    auto& m = makeWithTaps({kPID});
    m.setVolume(kPID, 3.0f);
    EXPECT_FLOAT_EQ(m.volume(kPID), 3.0f);
    EXPECT_FLOAT_EQ(store->records.at("App7").volume, 3.0f);
    EXPECT_EQ(taps->calls, (std::vector<std::string>{"setVolume 7 3"}));
}

// Setting a volume clears the mute in both the record and the store, so the next mute press sends
// a mute rather than an unmute.
TEST_F(MixerControlsTest, VolumeChangeOnAMutedApplicationUnmutesItLikeTheEngineDoes) {
    auto& m = makeWithTaps({kPID});
    m.toggleMute(kPID);
    ASSERT_TRUE(store->records.at("App7").isMuted);
    m.setVolume(kPID, 0.6f);
    EXPECT_FALSE(m.isMuted(kPID));
    EXPECT_FALSE(store->records.at("App7").isMuted);
    taps->clearCalls();
    m.toggleMute(kPID);
    EXPECT_EQ(taps->calls, (std::vector<std::string>{"setMuted 7 true"})) << "the next press mutes";
}

// A whole preset from a view is only recorded and published once with the eqGains role. It reaches
// neither the engine nor the store.
TEST_F(MixerControlsTest, SettingAWholeEqualiserPresetOnlyPublishes) {
    auto& m = makeWithTaps({kPID});
    testing::RoleChanges published(m.applicationsModel(), {AppListModel::eqGainsRole});
    m.setEQSettingsEntry(kPID, dsp::EQPreset::rock());
    EXPECT_EQ(published.count, 1);
    EXPECT_EQ(m.eqPreset(kPID), dsp::EQPreset::rock());
    EXPECT_TRUE(taps->calls.empty());
    EXPECT_TRUE(store->saves.empty());
}

// Rock's gains go to the engine band by band in band order, and the settings are saved once rather
// than after each band.
TEST_F(MixerControlsTest, ANamedEqualiserPresetReachesTheEngineBandByBandAndIsSavedOnce) {
    auto& m = makeWithTaps({kPID});

    m.applyEQPreset(kPID, "Rock");

    EXPECT_EQ(m.eqPreset(kPID), dsp::EQPreset::rock());
    EXPECT_EQ(taps->calls,
              (std::vector<std::string>{"setEQ 7 0 4", "setEQ 7 1 3", "setEQ 7 2 2", "setEQ 7 3 0", "setEQ 7 4 -1",
                                        "setEQ 7 5 1", "setEQ 7 6 2", "setEQ 7 7 4", "setEQ 7 8 3", "setEQ 7 9 2"}));
    EXPECT_EQ(store->saves.size(), 1u);
}

// Neither an untapped pid nor an unknown preset name changes anything.
TEST_F(MixerControlsTest, ANamedEqualiserPresetChangesNothingForAnUntappedProcessOrAnUnknownName) {
    auto& m = makeWithTaps({kPID});

    m.applyEQPreset(kUntapped, "Rock");
    m.applyEQPreset(kPID, "No Such Preset");

    EXPECT_EQ(valuesOf(m, &AppMixerRecord::eq).count(kUntapped), 0u);
    EXPECT_EQ(m.eqPreset(kPID), dsp::EQPreset());
    EXPECT_TRUE(taps->calls.empty());
    EXPECT_TRUE(store->saves.empty());
}

// ---- Solo ---------------------------------------------------------------------------------------

TEST_F(MixerControlsTest, SoloMutesTheOthersAndEndingItRestoresTheMutesFromBefore) {
    // Pids 1, 2 and 3 are tapped. 2 and 3 are muted before any solo, and the setup's calls and
    // saves are cleared.
    auto& m = makeWithTaps({1, 2, 3});
    m.toggleMute(2);  // muted before any solo
    m.toggleMute(3);
    taps->clearCalls();
    store->saves.clear();

    // The last step shows the mutes from before the first solo, taken once: a snapshot taken again
    // at the second solo would bring back 1's mute, and the change during the solo stays overwritten.
    struct Step {
        const char* name;
        std::function<void()> act;
        // The pids expected to be muted after the step.
        MixerViewModel::PIDSet muted;
    };
    const Step steps[] = {
        {"solo the muted 3: it plays, 1 is muted", [&] { m.toggleSolo(3); }, {1, 2}},
        {"a second solo takes no new snapshot", [&] { m.toggleSolo(1); }, {2}},
        {"mute change during the solo", [&] { m.toggleMute(2); }, {}},
        {"first solo cleared", [&] { m.toggleSolo(3); }, {2, 3}},
        {"last solo cleared: mutes from before, the change is overwritten", [&] { m.toggleSolo(1); }, {2, 3}},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(pidsWhere(m, &AppMixerRecord::muted), step.muted) << step.name;
    }
    // Solo presses save nothing. Only the mute press during the solo saved.
    EXPECT_EQ(store->saves.size(), 1u) << "only the mute press saved";
}

// A solo on an untapped pid sets no solo, mutes nothing and calls no engine.
TEST_F(MixerControlsTest, SoloAppliesToTappedApplicationsOnly) {
    auto& m = makeWithTaps({1, 2});
    m.toggleSolo(kUntapped);
    EXPECT_TRUE(pidsWhere(m, &AppMixerRecord::soloed).empty());
    EXPECT_TRUE(pidsWhere(m, &AppMixerRecord::muted).empty());
    EXPECT_TRUE(taps->calls.empty());
}

// Solo mutes App2 in memory without saving. The width change on pid 2 then saves App2's record,
// and that record carries the mute.
TEST_F(MixerControlsTest, AMuteMadeBySoloIsWrittenByTheNextSave) {
    auto& m = makeWithTaps({1, 2});
    m.toggleSolo(1);
    EXPECT_TRUE(store->saves.empty()) << "solo saves nothing";
    m.setStereoWidth(2, 1.2f);
    EXPECT_TRUE(store->records.at("App2").isMuted);
}

// ---- Routing ------------------------------------------------------------------------------------

TEST_F(MixerControlsTest, RoutingLogsAndSavesOnlyOnSuccess) {
    // log lists the expected messages, entry is the route expected afterwards, and saves says
    // whether a save happens.
    struct Case {
        const char* name;
        platform::ProcessID pid;
        std::optional<std::string> uid;
        bool engineSucceeds;
        std::vector<std::string> log;
        std::optional<std::string> entry;
        bool saves;
    };
    const Case cases[] = {
        {"to a device",
         kPID,
         "headphones",
         true,
         {"routeApp: PID 7 → headphones", "routeApp: PID 7 result=success"},
         "headphones",
         true},
        {"back to the default",
         kPID,
         std::nullopt,
         true,
         {"routeApp: PID 7 → default", "routeApp: PID 7 result=success"},
         std::nullopt,
         true},
        {"engine fails",
         kPID,
         "headphones",
         false,
         {"routeApp: PID 7 → headphones", "routeApp: PID 7 result=failed"},
         "speakers",
         false},
        {"untapped", kUntapped, "headphones", true, {"routeApp: PID 99 is not tapped, ignoring"}, std::nullopt, false},
    };
    // Each case first routes kPID to speakers and clears saves, so a failed route can be shown to
    // keep the previous device.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetFakes();
        auto& m = makeWithTaps({kPID});
        m.routeApp(kPID, "speakers");
        store->saves.clear();
        // Sets the result the fake engine gives for the route under test.
        taps->routeSucceeds = c.engineSucceeds;
        // Captures only the log lines of the routing call below.
        platform::ScopedLogCapture capture;

        // A missing uid is passed as an empty string, which means the default device.
        m.routeApp(c.pid, QString::fromStdString(c.uid.value_or("")));

        EXPECT_EQ(capture.sink().messages(), c.log);
        const auto records = capture.sink().records();
        // An untapped pid is logged as an error, and the other cases as info.
        EXPECT_EQ(records.front().level, c.pid == kUntapped ? platform::LogLevel::error : platform::LogLevel::info);
        EXPECT_EQ(records.front().category, "viewModel");
        if (c.pid == kPID) {
            EXPECT_EQ(m.outputDeviceUID(kPID), c.entry);
        }
        EXPECT_EQ(store->saves.size(), c.saves ? 1u : 0u);
        if (c.saves) {
            // The saved record carries the new device, or no device when routed back to the
            // default.
            EXPECT_EQ(store->saves[0].second.outputDeviceUID, c.entry);
        }
    }
}

// ---- Queries ------------------------------------------------------------------------------------

TEST_F(MixerControlsTest, QueriesReadDefaultsForMissingEntries) {
    // Queries on pids without entries return defaults.
    auto& m = makeWithTaps({kPID});
    EXPECT_FLOAT_EQ(m.volume(kUntapped), 1.0f);
    EXPECT_FLOAT_EQ(m.balance(kPID), 0.0f);
    EXPECT_FLOAT_EQ(m.audioLevel(kPID), 0.0f);
    EXPECT_EQ(m.eqPreset(kPID), dsp::EQPreset());
    EXPECT_EQ(compressorFromVariant(m.getCompressor(kPID)), dsp::CompressorPreset::off());
    EXPECT_FALSE(m.outputDeviceUID(kPID));
    // Without a tap the gate is reported open. With a tap, the engine's gate state is reported.
    EXPECT_TRUE(m.isNoiseGateOpen(kUntapped)) << "no tap: open";
    taps->gateOpen = false;
    EXPECT_FALSE(m.isNoiseGateOpen(kPID));
    // The gain reduction comes from the engine as three values, all zero until the engine reports
    // others.
    EXPECT_EQ(m.getCompressorGainReduction(kPID), (std::vector<float>{0, 0, 0}));
    taps->gainReduction = std::vector<float>{1.5f, 0, 2};
    EXPECT_EQ(m.getCompressorGainReduction(kPID), (std::vector<float>{1.5f, 0, 2}));
}

}  // namespace
}  // namespace tessaphone::control
