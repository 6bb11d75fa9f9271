// The record operations, one table of fields: what save, restore, migrate and replay do with each
// field of an application's record, and untap and drop through the controller. A new field of the
// record stops this file from compiling until its row says what each path does with it.

#include "support/ControllerParts.h"
#include "support/FakeTapEngine.h"
#include "support/MixerTestFixture.h"

#include "control/AppMixerRecord.h"
#include "control/ProfileStore.h"

#include <functional>
#include <string>
#include <vector>

namespace tessaphone::control {
namespace {

using testing::makeApp;
using testing::MixerTest;

// Counts the members of an aggregate: the largest number of initialisers it accepts.
struct AnyMember {
    // Converts to any type, so one AnyMember can stand for the initialiser of any member; the
    // conversion is only declared because it is used inside a requires expression and never
    // called.
    template <typename T>
    operator T() const;
};
// Adds one AnyMember at a time while the aggregate still accepts that many initialisers, and
// returns the length of the last list that compiled; e.g. a three-member aggregate accepts T{A, A,
// A} but not T{A, A, A, A}, so the result is 3.
template <typename T, typename... Members>
constexpr std::size_t memberCount() {
    // The requires expression is checked at compile time, so the recursion stops at the first
    // initialiser list that would not compile.
    if constexpr (requires { T{Members{}..., AnyMember{}}; }) return memberCount<T, Members..., AnyMember>();
    else return sizeof...(Members);
}

using testing::kPID;
using ReplayMode = AppMixerRecord::ReplayMode;

// Reports every device as available, so replay in these tests never forgets a route because its
// device is gone.
bool anyDevice(const std::string&) { return true; }

// What a path does with a field.
enum class Migrate { carried, startsAfresh, renamed };

// One row per field of AppMixerRecord; every test walks the whole table, so a row's flags decide
// what each path is expected to do with that field.
struct FieldRow {
    const char* name;
    std::function<void(AppMixerRecord&)> set;  // a value that is not the default
    // Compares only this row's field of two records, built by sameField.
    std::function<bool(const AppMixerRecord&, const AppMixerRecord&)> same;
    // carried keeps the old value, startsAfresh gives the default, and renamed fields are checked
    // by name in the migrate test.
    Migrate migrate;
    // When false, a restore from the saved settings must leave the field at its default.
    bool saved;     // part of the saved settings
    // When true, replaying a record with only this field set must make more engine calls than
    // replaying a default record.
    bool replayed;  // handed to a new tap
};

// Turns a pointer to member into a comparer that uses the field type's own operator==.
template <typename T>
std::function<bool(const AppMixerRecord&, const AppMixerRecord&)> sameField(T AppMixerRecord::*field) {
    return [field](const AppMixerRecord& a, const AppMixerRecord& b) { return a.*field == b.*field; };
}

// The table is built once, on the first call, and shared by every test; its size must equal the
// member count checked by the static_assert and the first test.
const std::vector<FieldRow>& fieldTable() {
    using R = AppMixerRecord;
    static const std::vector<FieldRow> rows = {
        {"tapped", [](R& r) { r.tapped = true; }, sameField(&R::tapped), Migrate::renamed, true, false},
        {"tappedName", [](R& r) { r.tappedName = "Player"; }, sameField(&R::tappedName), Migrate::renamed, false, false},
        {"settingsKey", [](R& r) { r.settingsKey = "org.player"; }, sameField(&R::settingsKey), Migrate::renamed, false,
         false},
        {"volume", [](R& r) { r.volume = 0.7f; }, sameField(&R::volume), Migrate::carried, true, true},
        {"muted", [](R& r) { r.muted = true; }, sameField(&R::muted), Migrate::carried, true, true},
        {"soloed", [](R& r) { r.soloed = true; }, sameField(&R::soloed), Migrate::carried, false, false},
        {"outputDeviceUID", [](R& r) { r.outputDeviceUID = "headphones"; }, sameField(&R::outputDeviceUID),
         Migrate::carried, true, true},
        {"eq", [](R& r) { r.eq = dsp::EQPreset::rock(); }, sameField(&R::eq), Migrate::carried, true, true},
        {"balance", [](R& r) { r.balance = 0.4f; }, sameField(&R::balance), Migrate::carried, true, true},
        {"compressor", [](R& r) { r.compressor = dsp::CompressorPreset::music(); }, sameField(&R::compressor),
         Migrate::carried, true, true},
        {"limiterEnabled", [](R& r) { r.limiterEnabled = true; }, sameField(&R::limiterEnabled), Migrate::carried, true,
         true},
        {"normalizationEnabled", [](R& r) { r.normalizationEnabled = true; }, sameField(&R::normalizationEnabled),
         Migrate::carried, true, true},
        {"stereoWidth", [](R& r) { r.stereoWidth = 1.5f; }, sameField(&R::stereoWidth), Migrate::carried, true, true},
        {"crossfeedAmount", [](R& r) { r.crossfeedAmount = 0.3f; }, sameField(&R::crossfeedAmount), Migrate::carried, true,
         true},
        {"noiseGateEnabled", [](R& r) { r.noiseGateEnabled = true; }, sameField(&R::noiseGateEnabled), Migrate::carried,
         false, true},
        {"noiseGateThreshold", [](R& r) { r.noiseGateThreshold = -42.0f; }, sameField(&R::noiseGateThreshold),
         Migrate::carried, false, true},
        {"recording", [](R& r) { r.recording = true; }, sameField(&R::recording), Migrate::startsAfresh, false, false},
        {"recordingDuration", [](R& r) { r.recordingDuration = 12.0; }, sameField(&R::recordingDuration),
         Migrate::startsAfresh, false, false},
        {"recordingFormat", [](R& r) { r.recordingFormat = engine::RecordingFormat::m4a; }, sameField(&R::recordingFormat),
         Migrate::startsAfresh, false, false},
        {"recordingMode", [](R& r) { r.recordingMode = engine::RecordingMode::both; }, sameField(&R::recordingMode),
         Migrate::startsAfresh, false, false},
        {"peak", [](R& r) { r.peak = 0.5f; }, sameField(&R::peak), Migrate::startsAfresh, false, false},
        {"rms", [](R& r) { r.rms = 0.3f; }, sameField(&R::rms), Migrate::startsAfresh, false, false},
        {"gainReduction",
         [](R& r) {
             // Any three values will do, as long as the record stops comparing equal to a default
             // one.
             r.gainReduction = std::vector<float>{1, 2, 3};
         },
         sameField(&R::gainReduction), Migrate::startsAfresh, false, false},
        {"normalizationGain", [](R& r) { r.normalizationGain = 2.0f; }, sameField(&R::normalizationGain),
         Migrate::startsAfresh, false, false},
        {"gateOpen", [](R& r) { r.gateOpen = false; }, sameField(&R::gateOpen), Migrate::startsAfresh, false, false},
        {"processStats",
         [](R& r) {
             // The four values only need to differ from a default ProcessStats; no test reads them
             // one by one.
             r.processStats = ProcessStats{3.0, 100.0, 12, 900.0};
         },
         sameField(&R::processStats), Migrate::startsAfresh, false, false},
        {"tapFormat", [](R& r) { r.tapFormat = std::make_pair(44100.0, 2); }, sameField(&R::tapFormat),
         Migrate::startsAfresh, false, false},
    };
    return rows;
}

// With 27 members counted, a new field raises the count and stops the build until it has a row and
// this number is raised.
static_assert(memberCount<AppMixerRecord>() == 27,
              "a field was added to AppMixerRecord: give it a row in fieldTable() and decide every path");

// Applies every row's non-default value in table order; the source record for the migrate, save
// and replay tests.
AppMixerRecord everyFieldSet() {
    AppMixerRecord record;
    for (const auto& row : fieldTable()) row.set(record);
    return record;
}

TEST(AppMixerRecordTest, TheTableCoversEveryFieldAndEachRowSetsAValueThatIsNotTheDefault) {
    // The run-time twin of the static_assert; an ASSERT so the loop never runs over a table of the
    // wrong size.
    ASSERT_EQ(fieldTable().size(), memberCount<AppMixerRecord>());
    const AppMixerRecord none;
    for (const auto& row : fieldTable()) {
        AppMixerRecord one;
        row.set(one);
        EXPECT_FALSE(row.same(one, none)) << row.name;
        // Fails when the record's operator== ignores this field, even though the row's own
        // comparer sees the change.
        EXPECT_NE(one, none) << row.name << " is not part of the record's comparison";
    }
}

TEST(AppMixerRecordTest, MigrateCarriesTheSettingsAndTheSoloAndStartsReadingsAndRecordingAfresh) {
    const AppMixerRecord full = everyFieldSet();
    const AppMixerRecord none;
    // The new name and key differ from full's "Player" and "org.player", so the checks after the
    // loop show migrated wrote them.
    const AppMixerRecord next = full.migrated("Player 2", "org.player2");
    for (const auto& row : fieldTable()) {
        SCOPED_TRACE(row.name);
        switch (row.migrate) {
        case Migrate::carried: EXPECT_TRUE(row.same(next, full)); break;
        case Migrate::startsAfresh: EXPECT_TRUE(row.same(next, none)); break;
        // Renamed fields take the values passed to migrated, so they are checked one by one below.
        case Migrate::renamed: break;
        }
    }
    EXPECT_TRUE(next.tapped);
    EXPECT_EQ(next.tappedName, "Player 2");
    EXPECT_EQ(next.settingsKey, "org.player2");
}

TEST(AppMixerRecordTest, SaveAndRestoreGoRoundEverySavedField) {
    const AppMixerRecord full = everyFieldSet();
    // Every test here saves with keepPresetsAsHeld false.
    const AppSettings saved = full.settings(/*keepPresetsAsHeld=*/false);
    AppMixerRecord restored;
    // Restores into a default record, so any field restore leaves alone stays at its default.
    restored.restore(saved);
    const AppMixerRecord none;
    for (const auto& row : fieldTable()) {
        SCOPED_TRACE(row.name);
        // The tap flag is checked on the saved settings rather than on the restored record.
        if (std::string(row.name) == "tapped") {
            EXPECT_TRUE(saved.isTapped);  // restore leaves the tap to the caller, which made it
            continue;
        }
        // A saved field must come back as full's value; any other must stay at the default, so
        // restore writes nothing it did not save.
        EXPECT_TRUE(row.same(restored, row.saved ? full : none));
    }
    // Every saved field holds what the record held, not a default.
    EXPECT_NE(saved, AppMixerRecord{}.settings(false));
    // Pins what a default record saves as an eleven-value AppSettings; a changed default or a new
    // setting breaks this literal.
    EXPECT_EQ(AppMixerRecord{}.settings(false),
              (AppSettings{1.0f, false, std::nullopt, false, std::nullopt, 0.0f, std::nullopt, false, false, 1.0f, 0.0f}));
}

TEST(AppMixerRecordTest, ReplayHandsEverySettingToTheNewTapVolumeFirst) {
    AppMixerRecord full = everyFieldSet();
    testing::FakeTapEngine engine;
    // The tap is created first and its calls cleared, so only replay's calls are recorded.
    engine.createTap(kPID, std::nullopt);
    engine.clearCalls();

    // Options: every device available, failed routes forgotten, and no third value.
    const bool forgot = full.replay(engine, kPID, ReplayMode::newTap, {anyDevice, true, std::nullopt});

    EXPECT_FALSE(forgot);
    // The whole sequence is compared in order: volume, mute and route, then one setEQ per band,
    // then the other settings; 7 is the process ID each call names.
    std::vector<std::string> expected{"setVolume 7 0.7", "setMuted 7 true", "routeToDevice 7 headphones"};
    for (int band = 0; band < 10; ++band)
        expected.push_back("setEQ 7 " + std::to_string(band) + " " + [&] {
            std::ostringstream text;
            text << dsp::EQPreset::rock().gains[static_cast<std::size_t>(band)];
            return text.str();
        }());
    // The noise gate's switch and threshold reach the engine in one call.
    for (const char* call :
         {"setBalance 7 0.4", "setCompressor 7 on", "setLimiterEnabled 7 true", "setNormalizationEnabled 7 true",
          "setStereoWidth 7 1.5", "setCrossfeed 7 0.3", "setNoiseGate 7 true -42"})
        expected.push_back(call);
    EXPECT_EQ(engine.calls, expected);
}

TEST(AppMixerRecordTest, EachReplayedFieldAloneReachesTheEngineAndNoOtherDoes) {
    // Replay is called on a non-const record, so the const argument is copied before it is
    // replayed.
    auto callsFor = [](const AppMixerRecord& record) {
        AppMixerRecord copy = record;
        testing::FakeTapEngine engine;
        engine.createTap(kPID, std::nullopt);
        engine.clearCalls();
        copy.replay(engine, kPID, ReplayMode::newTap, {anyDevice, true, std::nullopt});
        return engine.calls;
    };
    const auto bare = callsFor(AppMixerRecord{});
    // A default record still sets the volume, so every replay makes at least this one call.
    EXPECT_EQ(bare, (std::vector<std::string>{"setVolume 7 1"}));
    for (const auto& row : fieldTable()) {
        SCOPED_TRACE(row.name);
        AppMixerRecord one;
        row.set(one);
        const auto calls = callsFor(one);
        // Volume changes the value of the call every replay makes rather than adding one, so the
        // size check below does not fit it.
        if (std::string(row.name) == "volume") {
            EXPECT_EQ(calls, (std::vector<std::string>{"setVolume 7 0.7"}));
            continue;
        }
        // The threshold reaches the engine only inside the gate call, so on its own it is not
        // checked for an extra call.
        if (std::string(row.name) == "noiseGateThreshold") continue;  // handed over with the gate switch
        // A replayed field must add calls to the bare sequence; any other field must add none.
        EXPECT_EQ(calls.size() > bare.size(), row.replayed);
    }
}

TEST(AppMixerRecordTest, ReplayForgetsADeviceThatIsGoneAndOneThatRefusesTheTapWhenAsked) {
    struct Case {
        const char* name;
        bool available;
        bool routeSucceeds;
        bool forgetFailed;
        bool kept;
    };
    // A device that is gone is forgotten even when failed routes are kept; a failed route is
    // forgotten only when forgetFailed asks for it.
    const Case cases[] = {
        {"device there and taking the tap", true, true, true, true},
        {"device gone", false, true, false, false},
        {"routing fails, forgotten on request", true, false, true, false},
        {"routing fails, kept otherwise", true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::FakeTapEngine engine;
        engine.routeSucceeds = c.routeSucceeds;
        engine.createTap(kPID, std::nullopt);
        AppMixerRecord record;
        record.outputDeviceUID = "headphones";
        const bool forgot = record.replay(engine, kPID, ReplayMode::newTap,
                                          {[&](const std::string&) { return c.available; }, c.forgetFailed, std::nullopt});
        EXPECT_EQ(record.outputDeviceUID.has_value(), c.kept);
        // replay's return value reports exactly the cases where the device was dropped.
        EXPECT_EQ(forgot, !c.kept);
    }
}

// Untap and drop leave nothing of the record behind, migrate moves it: through the controller's
// parts, built one by one, whose shared records are given every field. Profiles through the
// controller.
class RecordPathsTest : public MixerTest {
protected:
    // The parts, with the output device a record routes to; lists both applications, taps those
    // not tapped yet and gives kPID's record every field.
    testing::ControllerParts& withEveryField() {
        // Built once per test, after the headphones output is added, so a route to "headphones"
        // has a device; later calls reuse the same parts.
        if (!parts) {
            addOutput("headphones");
            parts.emplace(audio, executor, clock);
        }
        // A second call finds the player untapped or dropped, lists it again and taps it again.
        parts->refreshWith({player, radio});
        for (const auto& app : {player, radio})
            if (!parts->records.isTapped(app.pid)) parts->taps.toggleTap(app);
        // The name and key are set back to the player's own, so the record still matches the
        // listed application.
        parts->records.change(kPID, kAllAppFields, [](AppMixerRecord& record) {
            for (const auto& row : fieldTable()) row.set(record);
            record.tappedName = "Player";
            record.settingsKey = "org.player";
            record.soloed = false;  // a solo has its own tests
        });
        return *parts;
    }

    const engine::AudioApp player = makeApp(kPID, "Player", std::string("org.player"));
    const engine::AudioApp radio = makeApp(8, "Radio", std::string("org.radio"));
    // Empty until the first withEveryField, so one set of parts serves every round of a test.
    std::optional<testing::ControllerParts> parts;
};

TEST_F(RecordPathsTest, UntapAndDropLeaveNoFieldBehind) {
    // Both rounds share the parts; the second round restores the record the first one removed.
    for (bool untap : {true, false}) {
        SCOPED_TRACE(untap ? "untap" : "drop");
        auto& p = withEveryField();
        ASSERT_TRUE(p.records.isTapped(kPID));
        // Untap toggles the tap off; drop lists only the radio, so the player leaves the list.
        if (untap) p.taps.toggleTap(player);
        else p.refreshWith({radio});
        EXPECT_EQ(p.records.record(kPID), nullptr);
    }
}

TEST_F(RecordPathsTest, MigrateMovesTheRecordToTheNewProcess) {
    auto& p = withEveryField();
    const AppMixerRecord before = *p.records.record(kPID);
    // Same name and key under a new process ID, which the refresh treats as the player restarted.
    const auto next = makeApp(17, "Player", std::string("org.player"));

    p.refreshWith({next, radio});

    EXPECT_EQ(p.records.record(kPID), nullptr);
    ASSERT_NE(p.records.record(17), nullptr);
    AppMixerRecord expected = before.migrated("Player", "org.player");
    // The new tap sets the tap format afresh, so it is taken from the new record rather than from
    // before.
    expected.tapFormat = p.records.record(17)->tapFormat;
    EXPECT_EQ(*p.records.record(17), expected);
}

// A profile applies every saved setting that a restore hands a new tap, and takes it back to its
// default as well: a field that save, restore and replay carry cannot be forgotten by profiles.
TEST_F(RecordPathsTest, AProfileHandsATapEverySavedSettingAsARestoreDoesAndTakesItBackToItsDefault) {
    // The record and the engine calls of a new tap that restores `saved`.
    auto restoredOnNewTap = [](const AppSettings& saved) {
        // Restores into a default record and replays it onto a new tap, as a restored application
        // would be handled.
        AppMixerRecord fresh;
        fresh.restore(saved);
        testing::FakeTapEngine engine;
        engine.createTap(kPID, std::nullopt);
        engine.clearCalls();
        fresh.replay(engine, kPID, ReplayMode::newTap, {anyDevice, true, std::nullopt});
        return std::pair(fresh, engine.calls);
    };
    const AppSettings atDefaults = AppMixerRecord{}.settings(false);
    // The record and calls of a restore at defaults, the baseline each field is measured against.
    const auto [bare, bareCalls] = restoredOnNewTap(atDefaults);
    // The call's name before its first space, e.g. "setVolume" from "setVolume 7 0.7".
    auto callName = [](const std::string& call) { return call.substr(0, call.find(' ')); };

    addOutput("headphones");
    int checked = 0;
    for (const auto& row : fieldTable()) {
        // Only fields that are both saved and replayed are checked here.
        if (!row.saved || !row.replayed) continue;
        SCOPED_TRACE(row.name);
        AppMixerRecord one;
        row.set(one);
        const AppSettings entry = one.settings(false);
        const auto [restored, calls] = restoredOnNewTap(entry);
        std::vector<std::string> ownCalls;
        for (const auto& call : calls)
            if (std::find(bareCalls.begin(), bareCalls.end(), call) == bareCalls.end()) ownCalls.push_back(call);
        ASSERT_FALSE(ownCalls.empty()) << "a restore hands the field to the engine";

        // Each row starts from fresh fakes, so profiles and calls of the previous row do not
        // count.
        resetFakes();
        const AudioProfile withField{QUuid::createUuid(), "With", "gear", 0, {{"org.player", entry}}, {1.0f, false}};
        const AudioProfile without{QUuid::createUuid(), "Without", "gear", 0, {{"org.player", atDefaults}}, {1.0f, false}};
        // Both profiles are saved before make() builds the controller.
        ProfileStore(defaults).save(withField);
        ProfileStore(defaults).save(without);
        auto& m = make();
        listAndTap({player}, {kPID});

        taps->clearCalls();
        m.applyProfile(withField.id);
        const auto applied = taps->callsFor(kPID);
        // Applying the profile must make every call a restore of the same settings makes.
        for (const auto& call : ownCalls) EXPECT_NE(std::find(applied.begin(), applied.end(), call), applied.end()) << call;
        ASSERT_NE(m.record(kPID), nullptr);
        EXPECT_TRUE(row.same(*m.record(kPID), restored));

        taps->clearCalls();
        m.applyProfile(without.id);
        const auto reset = taps->callsFor(kPID);
        // Going back to defaults must make a call of the same name for each one, e.g. some
        // setStereoWidth call for "setStereoWidth 7 1.5", whatever its value.
        for (const auto& call : ownCalls)
            EXPECT_TRUE(std::any_of(reset.begin(), reset.end(),
                                    [&](const std::string& made) { return callName(made) == callName(call); }))
                << "no call takes back " << call;
        EXPECT_TRUE(row.same(*m.record(kPID), bare));
        ++checked;
    }
    // Fails if no row is both saved and replayed, which would let the loop check nothing.
    EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace tessaphone::control
