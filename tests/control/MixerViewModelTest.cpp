// Construction, the published state's signals, the refresh and level timers, the visibility and
// auto-tap switches, the hot-key actions and the console notification.

#include "hotkeys/support/FakeHotkeyBackend.h"
#include "support/RecordViews.h"
#include "support/MixerTestFixture.h"

#include "control/AppRecords.h"
#include "hotkeys/HotkeyManager.h"
#include "control/LevelMonitor.h"
#include "control/RecordingControl.h"

#include "control/NotificationCenter.h"
#include "exec/QtExecutor.h"
#include "control/ProfileStore.h"
#include "control/SettingsStore.h"
#include "engine/AudioTapManager.h"

#include <QObject>

#include <algorithm>
#include <cstdlib>

namespace tessaphone::control {
namespace {

using testing::RoleChanges;

using testing::makeApp;
using testing::MixerTest;

// Level-timer interval expected while the popover or the console is visible, about 0.0167 s,
// against 0.125 s when both are hidden.
constexpr double kFast = 1.0 / 60.0;

// Counts emissions of one signal of the controller.
struct SignalCount {
    // The lambda captures this, so a SignalCount must stay where it was built for as long as the
    // model can emit; the model is the connection's context, so the connection ends when the model
    // is destroyed.
    SignalCount(MixerViewModel& model, void (MixerViewModel::*signal)()) {
        QObject::connect(&model, signal, &model, [this] { ++count; });
    }
    int count = 0;
};

class MixerConstructionTest : public MixerTest {};

// The controller is only made, never started, yet 30 s of virtual time pass: master volume stays
// 1.0 although the default output reads 0.4, no discovery runs and no timer exists, while the
// stored auto-tap switch and the saved profile are already loaded.
TEST_F(MixerConstructionTest, UnstartedReadsNoDeviceStartsNoDiscoveryAndNoTimerButLoadsSwitchesAndProfiles) {
    auto speakers = addOutput("speakers", {{0, {0.4f, true}}});
    audio.setDefaultOutputDevice(speakers);
    store->autoTap = true;
    ProfileStore(defaults).save(AudioProfile{QUuid::createUuid(), "Evening", "moon", 1.0, {}, {}});

    auto& m = make();
    executor.advance(30);

    EXPECT_FLOAT_EQ(m.masterVolume(), 1.0f);
    EXPECT_TRUE(m.audioApps().empty());
    EXPECT_EQ(discovery->callCount(), 0);
    EXPECT_FALSE(m.refreshTimerInterval());
    EXPECT_TRUE(timers.timersMade.empty());
    EXPECT_TRUE(m.autoTapEnabled());
    ASSERT_EQ(m.audioProfiles().size(), 1u);
    EXPECT_EQ(m.audioProfiles()[0].name, "Evening");
}

struct MasterReadCase {
    const char* name;
    std::map<platform::AudioObjectPropertyElement, platform::SimulatedVolume> volumes;
    bool isDefault;
    float expected;
};

// Each case builds its own executor, clock and audio system so that a default device set in one
// case cannot leak into the next; the call log is cleared before construction so the
// setVolumeScalar count covers only the controller's own work. Element 0 wins, channel 1 is the
// fallback, and no volume or no default device reads as 1.0.
TEST_F(MixerConstructionTest, MasterVolumeIsReadFromTheDefaultOutputOnly) {
    const MasterReadCase cases[] = {
        {"main element", {{0, {0.4f, true}}}, true, 0.4f},
        {"channel one when there is no main element", {{1, {0.3f, true}}, {2, {0.9f, true}}}, true, 0.3f},
        {"no volume at all reads as full", {}, true, 1.0f},
        {"no default output device", {{0, {0.2f, true}}}, false, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::VirtualExecutor localExecutor;
        platform::VirtualClock localClock{localExecutor};
        platform::SimulatedAudioSystem localAudio{localExecutor};
        auto device = testing::addOutput(localAudio, "out", c.volumes);
        if (c.isDefault) localAudio.setDefaultOutputDevice(device);
        auto list = std::make_shared<engine::OutputDeviceManager>(localAudio, localExecutor);
        localAudio.clearCallLog();
        MixerViewModel m(localExecutor, localAudio, localClock, defaults, taps, discovery, list, store);
        m.start(
            std::make_unique<hotkeys::HotkeyManager>(localExecutor, std::make_unique<hotkeys::UnavailableHotkeyBackend>()));
        EXPECT_FLOAT_EQ(m.masterVolume(), c.expected);
        EXPECT_EQ(localAudio.callCount(platform::SimulatedCall::setVolumeScalar), 0u) << "reading writes nothing";
    }
}

// Case table: a stored value is taken and written back once with the same value; with nothing
// stored the switch is off and nothing is written. resetFakes clears the store's write log between
// cases.
TEST_F(MixerConstructionTest, StoredAutoTapFlagIsTakenAndWrittenBackOnce) {
    struct Case {
        std::optional<bool> stored;
        bool expected;
        std::vector<bool> writes;
    };
    for (const auto& c : {Case{true, true, {true}}, Case{false, false, {false}}, Case{std::nullopt, false, {}}}) {
        resetFakes();
        store->autoTap = c.stored;
        auto& m = make();
        EXPECT_EQ(m.autoTapEnabled(), c.expected);
        EXPECT_EQ(store->autoTapWrites, c.writes);
    }
}

// Repeating true still writes and signals, so three writes give three saves and three signals.
TEST_F(MixerConstructionTest, EveryAutoTapWriteIsSavedEvenWithTheSameValue) {
    auto& m = make();
    SignalCount changed(m, &MixerViewModel::autoTapEnabledChanged);
    m.setAutoTapEnabled(true);
    m.setAutoTapEnabled(true);
    m.setAutoTapEnabled(false);
    EXPECT_EQ(store->autoTapWrites, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(changed.count, 3);
}

// Built with only the executor, audio, clock and defaults; the dynamic_casts check the concrete
// types put in place, and the key looked up in defaults shows where the standard store keeps the
// switch.
TEST_F(MixerConstructionTest, AbsentCollaboratorsAreReplacedByTheStandardOnes) {
    addOutput("speakers");
    MixerViewModel m(executor, audio, clock, defaults);
    executor.runUntilIdle();
    EXPECT_NE(dynamic_cast<engine::AudioTapManager*>(&m.tapManager()), nullptr);
    EXPECT_NE(dynamic_cast<SettingsStore*>(&m.settingsStore()), nullptr);
    ASSERT_EQ(m.outputDeviceManager().availableDevices().size(), 1u) << "the standard device list lists at once";
    m.setAutoTapEnabled(true);
    EXPECT_TRUE(defaults->boolValue("com.quillmere.tessaphone.autoTapEnabled")) << "standard store on the user defaults";
}

// The fake desktop holds one entry per registered hot key, so four entries means four
// registrations.
TEST_F(MixerConstructionTest, RegistersTheFourHotKeysAndTheirActionsReachTheController) {
    auto desktop = std::make_shared<hotkeys::testing::FakeHotkeyDesktop>();
    auto speakers = addOutput("speakers", {{0, {0.5f, true}}});
    audio.setDefaultOutputDevice(speakers);
    auto& m = makeStarted(std::make_unique<hotkeys::testing::FakeHotkeyBackend>(desktop));
    ASSERT_EQ(desktop->held.size(), 4u);

    using Key = hotkeys::HotkeyManager::KeyCode;
    // Key codes are passed to the fake desktop as plain integers.
    const auto code = [](Key key) { return static_cast<std::uint32_t>(key); };
    int consoleRequests = 0;
    // Adding the bool counts only notifications named toggleCommandCenter; the connection is
    // dropped at the end because the default centre outlives the test and the lambda refers to a
    // local.
    auto observer =
        QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted,
                         [&](const QString& name) { consoleRequests += name == MixerViewModel::toggleCommandCenter(); });

    // Up from 0.5 gives 0.55, one step of 0.05.
    ASSERT_TRUE(desktop->press(code(Key::upArrow), hotkeys::HotkeyManager::cmdShift));
    executor.runUntilIdle();
    EXPECT_NEAR(m.masterVolume(), 0.55f, 1e-6);
    ASSERT_TRUE(desktop->press(code(Key::m), hotkeys::HotkeyManager::cmdShift));
    executor.runUntilIdle();
    EXPECT_TRUE(m.isMasterMuted());
    ASSERT_TRUE(desktop->press(code(Key::c), hotkeys::HotkeyManager::cmdShift));
    executor.runUntilIdle();
    EXPECT_EQ(consoleRequests, 1);
    QObject::disconnect(observer);
}

// Writing the same volume twice raises the volume role twice, while none of the level roles (peak,
// rms, gain reduction, recording duration, CPU) change.
TEST_F(MixerConstructionTest, LevelMapsHaveSignalsOfTheirOwn) {
    auto& m = make();
    listAndTap({makeApp(7, "Player")}, {7});
    RoleChanges volumes(m.applicationsModel(), {AppListModel::volumeRole});
    RoleChanges levels(m.applicationsModel(),
                       {AppListModel::peakRole, AppListModel::rmsRole, AppListModel::gainReductionRole,
                        AppListModel::recordingDurationRole, AppListModel::cpuPercentRole});
    m.setVolume(7, 0.5f);
    m.setVolume(7, 0.5f);
    EXPECT_EQ(volumes.count, 2) << "every write is announced, changed or not";
    EXPECT_EQ(levels.count, 0);
}

// The Variant setters take QML values: an int selects a PID, an empty QVariant clears it, "flac"
// is not taken so the format stays m4a, and a non-file URL does not become the save folder.
TEST_F(MixerConstructionTest, VariantFormsForQml) {
    auto& m = make();
    listAndTap({makeApp(7, "Player", "org.example.Player")}, {7});
    m.setVolume(7, 0.25f);
    m.setSelectedConsolePIDVariant(7);
    auto& apps = *m.applicationsModel();
    auto& tapped = *m.tappedChannelsModel();
    EXPECT_FLOAT_EQ(apps.data(apps.index(apps.rowOf(7)), AppListModel::volumeRole).toFloat(), 0.25f);
    ASSERT_EQ(tapped.rowCount(), 1);
    EXPECT_EQ(tapped.pidAt(0), 7);
    EXPECT_EQ(m.selectedConsolePID(), 7);
    m.setSelectedConsolePIDVariant(QVariant());
    EXPECT_FALSE(m.selectedConsolePID());
    EXPECT_EQ(apps.data(apps.index(0), AppListModel::bundleIdentifierRole).toString(), "org.example.Player");

    m.setRecordingFormatVariant("m4a");
    m.setRecordingFormatVariant("flac");
    EXPECT_EQ(m.recordingFormat(), engine::RecordingFormat::m4a);
    m.setRecordingSaveDirectoryVariant(QUrl("https://example.org/folder"));
    EXPECT_NE(m.recordingSaveDirectory(), std::filesystem::path("/folder")) << "only local folders are taken";
}

// ---- Refresh loop -------------------------------------------------------------------------------

class MixerRefreshTest : public MixerTest {};

// Timeline: construction queues discovery 1 and a 2 s timer; at t = 2 discovery 2 finds nothing
// playing, so a 10 s timer replaces it; nothing runs at t = 11.9 and discovery 3 runs at t = 12.
// timersMade logs each timer created.
TEST_F(MixerRefreshTest, FirstIntervalIsTwoSecondsThenTenWhileNothingPlays) {
    discovery->setResult(std::vector{makeApp(1, "Quiet", std::nullopt, /*playing=*/false)});
    auto& m = makeStarted();
    EXPECT_EQ(discovery->callCount(), 1) << "the first discovery is queued at construction";
    EXPECT_EQ(m.refreshTimerInterval(), 2.0);

    executor.advance(2.0);
    EXPECT_EQ(discovery->callCount(), 2);
    EXPECT_EQ(m.refreshTimerInterval(), 10.0);
    executor.advance(9.9);
    EXPECT_EQ(discovery->callCount(), 2);
    executor.advance(0.1);
    EXPECT_EQ(discovery->callCount(), 3);
    EXPECT_EQ(timers.timersMade, (std::vector<double>{2.0, 10.0}));
}

// One initial discovery plus ticks at 2, 4, …, 20 gives 11 calls, and the 2 s timer is the only
// one ever created.
TEST_F(MixerRefreshTest, WhilePlayingTheTwoSecondTimerKeepsRunningAndIsNotRecreated) {
    discovery->setResult(std::vector{makeApp(1, "Music", std::nullopt, /*playing=*/true)});
    makeStarted();
    executor.advance(20.0);
    EXPECT_EQ(discovery->callCount(), 11);
    EXPECT_EQ(timers.timersMade, (std::vector<double>{2.0}));
}

// The interval is chosen at each tick from the list the previous refresh left, not from the
// discovery that tick starts.
TEST_F(MixerRefreshTest, IntervalFollowsTheListOfThePreviousRefresh) {
    discovery->setResult(std::vector{makeApp(1, "Music", std::nullopt, /*playing=*/false)});
    auto& m = makeStarted();
    executor.advance(2.0);  // tick: 10 s from now on
    discovery->setResult(std::vector{makeApp(1, "Music", std::nullopt, /*playing=*/true)});
    // The t = 12 tick saw the silent list from t = 2, so it keeps 10 s; the playing list it
    // fetched decides only at t = 22.
    executor.advance(10.0);  // t = 12: discovery sees playing, but the interval was chosen before it landed
    EXPECT_TRUE(m.audioApps()[0].isPlaying);
    EXPECT_EQ(m.refreshTimerInterval(), 10.0);
    executor.advance(10.0);  // t = 22: now 2 s
    EXPECT_EQ(m.refreshTimerInterval(), 2.0);
    const int calls = discovery->callCount();
    executor.advance(2.0);
    EXPECT_EQ(discovery->callCount(), calls + 1);
    // The return to 2 s creates a third timer, 2.0.
    EXPECT_EQ(timers.timersMade, (std::vector<double>{2.0, 10.0, 2.0}));
}

// noticePlaybackStartsOf ties the fake discovery to the audio system's playback notices. The
// "Player" record is saved tapped at volume 0.5, so a client with that name should come back
// tapped with that volume.
TEST_F(MixerRefreshTest, AnApplicationThatStartsToPlayIsRefreshedAtOnceAlsoAfterAnIdleSpell) {
    discovery->noticePlaybackStartsOf(audio);
    AppSettings saved;
    saved.volume = 0.5f;
    saved.isTapped = true;
    saved.stereoWidth = 1.0f;
    store->records["Player"] = saved;
    auto& m = makeStarted();
    m.setAutoTapEnabled(true);
    // Ticks at 2, 12, 22 and 32 leave the next one due at t = 42, which the last check below
    // relies on.
    executor.advance(2.0 + 35.0);  // idle for half a minute: the timer is at 10 s, next due at t = 42
    ASSERT_EQ(m.refreshTimerInterval(), 10.0);

    // A new client with saved settings: listed, silent, as its stream node appears.
    const int idleCalls = discovery->callCount();
    const auto player = audio.addProcess(50, /*runningOutput=*/false);
    discovery->setResult(std::vector{makeApp(50, "Player", std::nullopt, false, player)});
    // No discovery after 4 ms but one after 6 ms: notices are held for a short window before a
    // single refresh runs.
    executor.advance(0.004);
    EXPECT_EQ(discovery->callCount(), idleCalls) << "notices are gathered for a moment";
    executor.advance(0.002);
    EXPECT_EQ(discovery->callCount(), idleCalls + 1);
    EXPECT_TRUE(m.isTapped(50));
    const auto calls = taps->callsFor(50);
    // The saved volume is applied exactly once, not again on later refreshes.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "setVolume 50 0.5"), 1);

    // A client listed silent before starts to play: auto-tap takes it at once.
    const auto radio = audio.addProcess(60, /*runningOutput=*/false);
    discovery->setResult(
        std::vector{makeApp(50, "Player", std::nullopt, false, player), makeApp(60, "Radio", std::nullopt, false, radio)});
    // Radio is listed while silent, so auto-tap leaves it alone until its output starts running.
    executor.advance(0.1);
    ASSERT_FALSE(m.isTapped(60)) << "silent: not auto-tapped";
    audio.setProcessRunningOutput(radio, true);
    discovery->setResult(
        std::vector{makeApp(60, "Radio", std::nullopt, true, radio), makeApp(50, "Player", std::nullopt, false, player)});
    executor.advance(0.05);
    EXPECT_TRUE(m.isTapped(60));

    // A burst of streams costs one refresh; the timer keeps its pace as the fallback.
    const int beforeBurst = discovery->callCount();
    // Six processes start output within one window and cost a single discovery.
    for (int pid = 70; pid < 76; ++pid) audio.setProcessRunningOutput(audio.addProcess(pid, false), true);
    executor.advance(0.1);
    EXPECT_EQ(discovery->callCount(), beforeBurst + 1);
    // About 41.86 s so far (37 + 0.006 + 0.1 + 0.05 + 0.1 + 4.6), still short of the tick due at
    // 42.
    executor.advance(4.6);  // t = 41.9
    EXPECT_EQ(discovery->callCount(), beforeBurst + 1);
    executor.advance(0.2);
    EXPECT_EQ(discovery->callCount(), beforeBurst + 2) << "the timer's tick at t = 42";
}

// First an unstarted controller: listenerCount records the baseline without the playback watch,
// and a new process triggers no discovery.
TEST_F(MixerRefreshTest, PlaybackStartsAreNotWatchedWithoutTheRefreshLoopNorAfterTheController) {
    discovery->noticePlaybackStartsOf(audio);
    make();
    const std::size_t withoutWatch = audio.listenerCount();
    audio.addProcess(50);
    executor.advance(1.0);
    EXPECT_EQ(discovery->callCount(), 0);

    // A started controller now adds the watch; destroying it must bring listenerCount back to the
    // baseline, and later processes trigger nothing.
    makeStarted();
    executor.runUntilIdle();
    const int calls = discovery->callCount();
    model.reset();
    EXPECT_EQ(audio.listenerCount(), withoutWatch) << "the watch goes with the controller";
    audio.addProcess(51);
    executor.advance(1.0);
    EXPECT_EQ(discovery->callCount(), calls);
}

// A failed discovery (nullopt) keeps the two listed apps rather than clearing them.
TEST_F(MixerRefreshTest, FailedDiscoveryLeavesTheListAlone) {
    discovery->setResult(std::vector{makeApp(1, "Music"), makeApp(2, "Video")});
    auto& m = makeStarted();
    ASSERT_EQ(m.audioApps().size(), 2u);
    discovery->setResult(std::nullopt);
    executor.advance(2.0);
    EXPECT_EQ(m.audioApps().size(), 2u);
}

// Each case first reapplies base and drains the recorder, so every check starts from the same
// published list. Changes in names or order alone publish nothing and keep the old names; a change
// in playing state, count or PIDs publishes the new list.
TEST_F(MixerRefreshTest, ListIsPublishedOnlyWhenIdsCountOrPlayingStateChange) {
    auto& m = make();
    const std::vector<engine::AudioApp> base{makeApp(1, "A"), makeApp(2, "B", std::nullopt, false)};
    refreshWith(base);
    RoleChanges published(m.applicationsModel(), {AppListModel::isPlayingRole, AppListModel::nameRole});

    struct Case {
        const char* name;
        std::vector<engine::AudioApp> apps;
        bool publishes;
    };
    const Case cases[] = {
        {"same list", base, false},
        {"other names and order", {makeApp(2, "Bee", std::nullopt, false), makeApp(1, "Aye")}, false},
        {"one stops playing", {makeApp(1, "A", std::nullopt, false), makeApp(2, "B", std::nullopt, false)}, true},
        {"one more", {makeApp(1, "A"), makeApp(2, "B", std::nullopt, false), makeApp(3, "C")}, true},
        {"another pid", {makeApp(1, "A"), makeApp(4, "B", std::nullopt, false)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        refreshWith(base);
        published.takeAny();
        refreshWith(c.apps);
        EXPECT_EQ(published.takeAny(), c.publishes);
        EXPECT_EQ(m.audioApps()[0].name, c.publishes ? c.apps[0].name : base[0].name);
    }
}

// The count of 1 is the discovery queued at construction; the refresh queued by refreshApps and
// every later timer tick must be dropped once the model is destroyed.
TEST_F(MixerRefreshTest, NothingRunsOnceTheControllerIsGone) {
    discovery->setResult(std::vector{makeApp(1, "Music")});
    makeStarted();
    model->refreshApps();  // queued, not yet applied
    model.reset();
    executor.advance(60.0);
    EXPECT_EQ(discovery->callCount(), 1) << "neither the queued refresh nor the timer may run";
}

// On a real Qt loop the first discovery is not applied during start; runEventsUntil spins the loop
// until the list arrives, and the 2 s interval follows the playing app.
TEST_F(MixerRefreshTest, OnTheQtEventLoopDiscoveryResultsArriveOnTheLoopThread) {
    exec::QtExecutor qt;
    platform::SimulatedAudioSystem qtAudio(qt);
    discovery->setResult(std::vector{makeApp(1, "Music")});
    auto list = std::make_shared<engine::OutputDeviceManager>(qtAudio, qt);
    MixerViewModel m(qt, qtAudio, clock, defaults, taps, discovery, list, store);
    m.start(std::make_unique<hotkeys::HotkeyManager>(qt, std::make_unique<hotkeys::UnavailableHotkeyBackend>()));
    EXPECT_TRUE(m.audioApps().empty()) << "the first discovery is applied after start";
    ASSERT_TRUE(testing::runEventsUntil([&] { return !m.audioApps().empty(); }));
    EXPECT_EQ(m.audioApps()[0].name, "Music");
    EXPECT_EQ(m.refreshTimerInterval(), 2.0);
}

// ---- Level timer and the visibility switches ----------------------------------------------------

class MixerLevelTimerTest : public MixerTest {};

// No taps means no level timer; one tap gives 0.125 s; either window being visible gives kFast;
// removing the last tap stops the timer again.
TEST_F(MixerLevelTimerTest, RateFollowsTapsAndWindows) {
    auto& m = make();
    EXPECT_FALSE(m.levelTimerInterval());
    listAndTap({makeApp(7, "Player"), makeApp(8, "Radio")}, {7});
    EXPECT_EQ(m.levelTimerInterval(), 0.125);

    struct Step {
        const char* name;
        std::function<void()> act;
        std::optional<double> interval;
    };
    const Step steps[] = {
        {"popover shown", [&] { m.setPopoverVisible(true); }, kFast},
        {"console shown too", [&] { m.setConsoleVisible(true); }, kFast},
        {"popover hidden, console still shown", [&] { m.setPopoverVisible(false); }, kFast},
        {"console hidden", [&] { m.setConsoleVisible(false); }, 0.125},
        {"second tap", [&] { m.toggleTapForPID(8); }, 0.125},
        {"first untapped", [&] { m.toggleTapForPID(7); }, 0.125},
        {"last untapped", [&] { m.toggleTapForPID(8); }, std::nullopt},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(m.levelTimerInterval(), step.interval) << step.name;
    }
    // Only three timers are created: steps that keep the same interval keep the running timer.
    EXPECT_EQ(timers.timersMade, (std::vector<double>{0.125, kFast, 0.125}));
}

// Setting the popover visible twice creates no second kFast timer.
TEST_F(MixerLevelTimerTest, RewritingAVisibilityFlagKeepsTheRunningTimer) {
    auto& m = make();
    listAndTap({makeApp(7, "Player")}, {7});
    m.setPopoverVisible(true);
    m.setPopoverVisible(true);
    EXPECT_EQ(timers.timersMade, (std::vector<double>{0.125, kFast}));
}

// LevelMonitor is built alone over its own records, recording control, timers and clock.
// markTapped changes the tap bit in the records without notifying the monitor, so the interval
// stays empty until a visibility write, even one that hides, makes it recount taps.
TEST_F(MixerLevelTimerTest, EveryVisibilityWriteReevaluatesTheTimerEvenWithTheSameValue) {
    // The level loop on its own, with a tap recorded without it being told (as another part of
    // the controller may).
    AppRecords records;
    RecordingControl recording{records, *taps, timers};
    LevelMonitor levels{records, *taps, recording, timers, clock, [](platform::ProcessID) {}};
    const auto markTapped = [&](bool tapped) {
        records.change(9, fieldBit(AppField::tap), [&](AppMixerRecord& r) { r.tapped = tapped; });
    };
    markTapped(true);
    EXPECT_FALSE(levels.timerInterval());
    levels.setPopoverVisible(false);
    EXPECT_EQ(levels.timerInterval(), 0.125);
    markTapped(false);
    // The tap is gone, so this write, again with an unchanged value, stops the timer.
    levels.setConsoleVisible(false);
    EXPECT_FALSE(levels.timerInterval());
}

// ---- Hot-key actions and the console notification ----------------------------------------------

class MixerHotkeyTest : public MixerTest {};

// Each case sets the controller's volume, then moves the device to 0.123 behind its back: the step
// starts from the controller's own value, moves by 0.05, is clamped to 0…1, and is written to the
// device even when it stays at a limit.
TEST_F(MixerHotkeyTest, VolumeStepsStayWithinFullScaleAndAlwaysWriteTheDevice) {
    auto speakers = addOutput("speakers", {{0, {1.0f, true}}});
    audio.setDefaultOutputDevice(speakers);
    auto& m = make();

    struct Case {
        float start;
        bool up;
        float expected;
    };
    const Case cases[] = {{0.98f, true, 1.0f},  {1.0f, true, 1.0f},  {0.5f, true, 0.55f},
                          {0.03f, false, 0.0f}, {0.0f, false, 0.0f}, {0.5f, false, 0.45f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.start << (c.up ? " up" : " down"));
        m.setMasterVolumeUI(c.start);
        audio.setVolumeElement(speakers, 0, {0.123f, true});  // the device drifted
        c.up ? m.hotkeyVolumeUp() : m.hotkeyVolumeDown();
        EXPECT_NEAR(m.masterVolume(), c.expected, 1e-6);
        EXPECT_NEAR(audio.volumeScalar(speakers, 0).value, c.expected, 1e-6) << "setMasterVolume ran";
    }
}

// The first post has no observer and must simply do nothing; the second is caught, and the exact
// notification name is checked.
TEST_F(MixerHotkeyTest, CommandCenterNotificationIsPostedWithItsNameEvenUnobserved) {
    auto& m = make();
    m.postToggleCommandCenter();  // nobody listens: nothing happens
    QStringList received;
    auto connection = QObject::connect(&NotificationCenter::defaultCenter(), &NotificationCenter::posted,
                                       [&](const QString& name) { received << name; });
    m.postToggleCommandCenter();
    QObject::disconnect(connection);
    EXPECT_EQ(received, QStringList{"com.quillmere.tessaphone.toggleCommandCenter"});
}

}  // namespace
}  // namespace tessaphone::control
