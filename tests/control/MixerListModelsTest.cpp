// The controller's list models: consistent under QAbstractItemModelTester, and each kind of change
// reaches the views as the smallest signal that describes it (never a reset).

#include "support/ScriptedMixerTest.h"

#include "control/AppListModel.h"
#include "control/OutputDevicesModel.h"
#include "control/ProfilesModel.h"

#include <QAbstractItemModelTester>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessaphone::control {
namespace {

using testing::makeApp;
using testing::ScriptedMixerTest;

// Writes every structural and data signal of a model as one line of text.
class ModelLog {
public:
    // Each connection uses the model itself as the context object, so Qt drops it when the model
    // is destroyed. The log keeps a reference to the model only to turn role numbers into names.
    explicit ModelLog(QAbstractItemModel& model) : model_(model) {
        // Qt reports the first and last row inclusively, so a single inserted row at 2 is logged
        // as "insert 2-2".
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [this](const QModelIndex&, int first, int last) { add("insert", first, last); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                         [this](const QModelIndex&, int first, int last) { add("remove", first, last); });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model,
                         [this](const QModelIndex&, int first, int, const QModelIndex&, int to) {
                             // Only the first moved row and the destination are kept. For example,
                             // [10,20,30] becoming [20,30,10] logs "move 1 before 0", giving
                             // [20,10,30], then "move 2 before 1", giving [20,30,10].
                             lines.push_back("move " + std::to_string(first) + " before " + std::to_string(to));
                         });
        // Resets and layout changes carry no detail. No expected list contains them, so any one of
        // them fails the comparison.
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] { lines.push_back("reset"); });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &model, [this] { lines.push_back("layout"); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                             QStringList names;
                             // Roles are named in the order the signal lists them, so an expected
                             // line such as "volume,isMuted" also pins down the order the model
                             // emits its roles in.
                             for (int role : roles) names << QString::fromUtf8(model_.roleNames().value(role));
                             lines.push_back("data " + std::to_string(from.row()) + "-" + std::to_string(to.row()) + " " +
                                             names.join(",").toStdString());
                         });
    }
    // std::exchange returns everything logged since the last take and leaves the log empty, so
    // each check sees only the signals of its own step.
    std::vector<std::string> take() { return std::exchange(lines, {}); }
    // Lines in arrival order, one per signal.
    std::vector<std::string> lines;

private:
    // Formats an inclusive row range as "what first-last".
    void add(const char* what, int first, int last) {
        lines.push_back(std::string(what) + " " + std::to_string(first) + "-" + std::to_string(last));
    }
    QAbstractItemModel& model_;
};

// Reads pidAt row by row, so the result is the order shown to views.
std::vector<int> pids(const AppListModel& model) {
    std::vector<int> result;
    for (int row = 0; row < model.rowCount(); ++row) result.push_back(model.pidAt(row));
    return result;
}

// Attaches a QAbstractItemModelTester to each list model, so every change made in a test is also
// checked for model consistency.
class MixerListModelsTest : public ScriptedMixerTest {
protected:
    MixerViewModel& makeChecked() {
        auto& m = makeScripted();
        // The four list models of the view model that makeScripted returns.
        const std::initializer_list<QAbstractItemModel*> models = {m.applicationsModel(), m.tappedChannelsModel(),
                                                                   m.outputDevicesModel(), m.profilesModel()};
        // Fatal mode stops the test at the signal that breaks consistency. The testers live in the
        // fixture, so they keep watching every change until the test ends.
        for (QAbstractItemModel* model : models)
            testers.push_back(
                std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Fatal));
        return m;
    }
    // Both accessors are only valid after makeChecked has created the view model.
    AppListModel& applications() { return *model->applicationsModel(); }
    AppListModel& channels() { return *model->tappedChannelsModel(); }
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

// Shared applications with pids 10, 20 and 30.
const auto a = makeApp(10, "Alpha", std::string("org.alpha"));
const auto b = makeApp(20, "Beta", std::string("org.beta"));
const auto c = makeApp(30, "Gamma", std::string("org.gamma"));
// Alpha again under the same pid, but not playing. Listing it makes Alpha fall behind the playing
// applications.
const auto silentA = makeApp(10, "Alpha", std::string("org.alpha"), /*playing=*/false);

// The steps run in order on one view model, and each step's expectations depend on the state left
// by the steps before it.
TEST_F(MixerListModelsTest, EachChangeOfTheApplicationListIsItsSmallestSignal) {
    struct Step {
        const char* name;
        std::function<void(MixerViewModel&)> act;
        std::vector<std::string> applications;
        std::vector<std::string> channels;
        std::vector<int> order;  // applications after the step
    };
    // In the expected logs, tapping or untapping appears as removal and re-insertion of the
    // application's row at the same place, and the channel list gains or loses a single row. A
    // volume change on tapped pid 20 changes its row in both lists with the volume and mute roles.
    const std::vector<Step> steps = {
        {"first listing",
         [this](auto&) {
             // Listing into an empty model gives two single-row inserts rather than one "insert
             // 0-1".
             refreshWith({a, b});
         },
         {"insert 0-0", "insert 1-1"},
         {},
         {10, 20}},
        {"the same list again",
         [this](auto&) {
             // Listing the same applications again must emit nothing at all.
             refreshWith({a, b});
         },
         {},
         {},
         {10, 20}},
        {"a new application",
         [this](auto&) {
             // An application that appears after the others is inserted at its place at the end,
             // row 2.
             refreshWith({a, b, c});
         },
         {"insert 2-2"},
         {},
         {10, 20, 30}},
        {"tapping one", [](auto& m) { m.toggleTap(b); }, {"remove 1-1", "insert 1-1"}, {"insert 0-0"}, {10, 20, 30}},
        {"a control of a tapped one",
         [](auto& m) { m.setVolume(20, 0.5f); },
         {"data 1-1 volume,isMuted"},
         {"data 0-0 volume,isMuted"},
         {10, 20, 30}},
        // Alpha stops playing: the playing ones come first.
        {"a reorder",
         [this](auto&) {
             // Beta and Gamma move ahead of Alpha in two moves. Alpha's row is then refreshed
             // because its playing state changed.
             refreshWith({b, c, silentA});
         },
         {"move 1 before 0", "move 2 before 1", "data 2-2 audioObjectID,name,bundleIdentifier,isPlaying,icon"},
         {},
         {20, 30, 10}},
        {"one quits",
         [this](auto&) {
             // Gamma sits at row 1 of [20,30,10], so only that row is removed, leaving [20,10].
             refreshWith({b, silentA});
         },
         {"remove 1-1"},
         {},
         {20, 10}},
        {"untapping", [](auto& m) { m.toggleTap(b); }, {"remove 0-0", "insert 0-0"}, {"remove 0-0"}, {20, 10}},
    };
    // The logs attach after the models exist and before the first step, so the first listing's
    // inserts are captured.
    auto& m = makeChecked();
    ModelLog appLog(applications()), channelLog(channels());
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act(m);
        EXPECT_EQ(appLog.take(), step.applications);
        EXPECT_EQ(channelLog.take(), step.channels);
        EXPECT_EQ(pids(applications()), step.order);
    }
}

// Tests that one level tick emits data signals only for rows whose readings changed, and only with
// the level roles.
TEST_F(MixerListModelsTest, ALevelTickChangesOnlyTheRowsWhoseReadingsChangedWithOnlyTheLevelRoles) {
    makeChecked();
    // All three are listed and tapped, so both lists hold pids 10, 20 and 30 at rows 0 to 2.
    listAndTap({a, b, c}, {10, 20, 30});
    ModelLog appLog(applications()), channelLog(channels());

    // The pair is read as {rms, peak}. The checks below read 0.003 as row 0's peak and 0.1 as row
    // 1's RMS.
    engine->levels[20] = {0.1f, 0.4f};
    levelTick();
    // Pid 20 is row 1, and a loud reading also announces the activity time.
    EXPECT_EQ(appLog.take(), (std::vector<std::string>{"data 1-1 peak,rms,lastActiveTime"}));
    EXPECT_EQ(channelLog.take(), (std::vector<std::string>{"data 1-1 peak,rms,lastActiveTime"}));

    levelTick();  // nothing moved
    EXPECT_TRUE(appLog.take().empty());

    engine->levels[10] = {0.0f, 0.003f};  // below the activity level: the peak moves, the RMS does not
    levelTick();
    // The peak moved but stays below the activity level, so only the peak role is announced.
    EXPECT_EQ(appLog.take(), (std::vector<std::string>{"data 0-0 peak"}));
    EXPECT_FLOAT_EQ(applications().data(applications().index(0), AppListModel::peakRole).toFloat(), 0.003f);
    // Row 1's RMS still holds the 0.1 from the first tick.
    EXPECT_FLOAT_EQ(applications().data(applications().index(1), AppListModel::rmsRole).toFloat(), 0.1f);
}

// Tests that the activity time is announced at most once a second while loud, and once more when
// it leaves the recent window.
TEST_F(MixerListModelsTest, ActivityTimeIsAnnouncedAtMostOnceASecondAndWhenItLeavesTheRecentWindow) {
    makeChecked();
    listAndTap({a, b, c}, {10, 20, 30});
    model->setPopoverVisible(true);  // the level loop at its full pace
    ModelLog appLog(applications());
    // Counts the logged lines that name the activity role, taking every line logged since the last
    // call.
    auto activityAnnouncements = [&] {
        const auto lines = appLog.take();
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.find("lastActiveTime") != std::string::npos; });
    };

    engine->levels[20] = {0.1f, 0.4f};
    levelTick();
    EXPECT_EQ(activityAnnouncements(), 1);
    for (int tick = 1; tick <= 20; ++tick) {  // loud, with moving peaks, within the same second
        // The peak rises from 0.41 to 0.60, so peak data changes on every tick, but the activity
        // time is not announced again.
        engine->levels[20] = {0.1f, 0.4f + 0.01f * static_cast<float>(tick)};
        levelTick();
    }
    EXPECT_EQ(activityAnnouncements(), 0);
    executor.advance(1.2);  // the level loop runs on, still loud
    // A new second has begun while the audio is still loud, so the activity time is announced once
    // more.
    EXPECT_EQ(activityAnnouncements(), 1);

    // Silence from here on. Only the passing time can announce anything now.
    engine->levels[20] = {0.0f, 0.0f};
    executor.advance(59);
    // After 59 silent seconds the last loud moment is still inside the recent window.
    EXPECT_EQ(activityAnnouncements(), 0) << "still recently active";
    executor.advance(1);
    EXPECT_EQ(activityAnnouncements(), 1) << "out of the recent window";
    executor.advance(5);
    // Once the time has left the window, nothing more is announced.
    EXPECT_EQ(activityAnnouncements(), 0);
}

// Checks which value each role reads from the record of the row's process.
TEST_F(MixerListModelsTest, RowsReadTheRecordOfTheirProcess) {
    // The device exists before the view model is made, so routing to it can succeed.
    addDevice("headphones");
    auto& m = makeChecked();
    // Alpha (row 0) stays untapped. Every control below goes to Beta (row 1).
    listAndTap({a, b}, {20});
    m.routeApp(20, "headphones");
    m.applyEQPreset(20, "Rock");
    m.setCompressor(20, compressorToVariant(dsp::CompressorPreset::music()));
    m.setNoiseGate(20, true, -35.0f);
    m.toggleSolo(20);
    const auto& model = applications();
    auto role = [&](int row, int r) { return model.data(model.index(row), r); };

    // The row identity combines the pid with the tapped state, as in "10-false".
    EXPECT_EQ(role(0, AppListModel::rowIdentityRole).toString(), "10-false");
    EXPECT_EQ(role(1, AppListModel::rowIdentityRole).toString(), "20-true");
    EXPECT_EQ(role(1, AppListModel::nameRole).toString(), "Beta");
    EXPECT_EQ(role(1, AppListModel::outputDeviceUIDRole).toString(), "headphones");
    // An unrouted application reads as a null value, not an empty string.
    EXPECT_TRUE(role(0, AppListModel::outputDeviceUIDRole).isNull());
    EXPECT_EQ(role(1, AppListModel::eqPresetNameRole).toString(), "Rock");
    // A row with no equaliser settings of its own shows "Custom".
    EXPECT_EQ(role(0, AppListModel::eqPresetNameRole).toString(), "Custom");
    // The compressor role is a map that compressorPresetName turns back into a preset name.
    EXPECT_EQ(m.compressorPresetName(role(1, AppListModel::compressorRole).toMap()), "Music");
    EXPECT_EQ(m.compressorPresetName(role(0, AppListModel::compressorRole).toMap()), "Off");
    EXPECT_FLOAT_EQ(role(1, AppListModel::noiseGateThresholdRole).toFloat(), -35.0f);
    // A row without a gate reads the -60 threshold.
    EXPECT_FLOAT_EQ(role(0, AppListModel::noiseGateThresholdRole).toFloat(), -60.0f);
    EXPECT_TRUE(role(1, AppListModel::isSoloedRole).toBool());
    EXPECT_FLOAT_EQ(role(0, AppListModel::volumeRole).toFloat(), 1.0f);
}

// Tests that a tap's sample rate and channel count reach its row once the engine reports them.
TEST_F(MixerListModelsTest, TheTapsFormatReachesItsRowOnceTheSoundServerKnowsIt) {
    auto& m = makeChecked();
    // Only Alpha is tapped, and it is row 0.
    listAndTap({a, b}, {10});
    const auto rate = [&] { return applications().data(applications().index(0), AppListModel::sampleRateRole); };
    EXPECT_TRUE(rate().isNull()) << "not negotiated yet";
    // From now on the engine reports a format for the tap.
    engine->recorder.format = std::make_pair(44100.0, 2);
    ModelLog log(applications());

    // A visible window makes the level loop run at full pace, so the statistics round runs within
    // the advance below.
    m.setConsoleVisible(true);
    executor.advance(1.1);  // the statistics round, every 60th tick while a window shows

    EXPECT_EQ(rate().toDouble(), 44100.0);
    EXPECT_EQ(applications().data(applications().index(0), AppListModel::channelCountRole).toInt(), 2);
    const auto lines = log.take();
    // Exactly one line announces both format roles together.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "data 0-0 sampleRate,channelCount"), 1);
    // The same format is also available per pid as a map.
    EXPECT_EQ(m.tapFormat(10).value("sampleRate").toDouble(), 44100.0);
}

// Checks that device-list changes reach the output devices model as row inserts, removes and data
// changes.
TEST_F(MixerListModelsTest, OutputDevicesFollowTheDeviceListByRows) {
    auto speakers = addOutput("speakers");
    audio.setDefaultOutputDevice(speakers);
    auto& m = makeChecked();
    auto& devicesModel = *m.outputDevicesModel();
    ModelLog log(devicesModel);
    int defaultChanges = 0;
    // Counts every default-device change the view model announces.
    QObject::connect(&m, &MixerViewModel::defaultDeviceUIDChanged, &m, [&] { ++defaultChanges; });
    // Asserted so that the reads below refer to a real row.
    ASSERT_EQ(devicesModel.rowCount(), 1);
    EXPECT_EQ(devicesModel.defaultDeviceUID(), "speakers");

    // The device list orders by name.
    auto headphones = addOutput("headphones");
    // runUntilIdle delivers the device-list change. "headphones" sorts before "speakers", so it is
    // inserted at 0 and speakers moves to row 1.
    executor.runUntilIdle();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"insert 0-0"}));
    EXPECT_EQ(devicesModel.data(devicesModel.index(0), OutputDevicesModel::uidRole).toString(), "headphones");
    EXPECT_EQ(devicesModel.data(devicesModel.index(0), OutputDevicesModel::transportRole).toString(), "builtIn");

    audio.setDefaultOutputDevice(headphones);
    executor.runUntilIdle();
    // Both the new default (row 0) and the old one (row 1) are refreshed, each with only the
    // isDefault role.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"data 0-0 isDefault", "data 1-1 isDefault"}));
    EXPECT_TRUE(devicesModel.data(devicesModel.index(0), OutputDevicesModel::isDefaultRole).toBool());
    EXPECT_EQ(m.defaultDeviceUIDVariant(), "headphones");
    EXPECT_EQ(defaultChanges, 1);

    audio.removeDevice(speakers);
    executor.runUntilIdle();
    // Speakers is at row 1 after the headphones insert.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"remove 1-1"}));
}

// Checks that profiles become rows keyed by their id, with the active profile flagged.
TEST_F(MixerListModelsTest, ProfilesAreRowsByIdWithTheActiveOneFlagged) {
    auto& m = makeChecked();
    auto& profiles = *m.profilesModel();
    ModelLog log(profiles);

    m.saveCurrentAsProfile("Evening", "moon");
    m.saveCurrentAsProfile("Morning", "sun.max");
    // Each save inserts a row and flags it active. The second save also refreshes row 0, which is
    // no longer active.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"insert 0-0", "data 0-0 isActive", "insert 1-1", "data 0-0 isActive",
                                                    "data 1-1 isActive"}));
    // The id is read from the row so that the later calls can address this profile.
    const QString evening = profiles.data(profiles.index(0), ProfilesModel::profileIDRole).toString();

    m.renameProfile(QUuid(evening), "Night");
    // A rename refreshes the row with the name, icon and creation-time roles, not only the name.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"data 0-0 name,icon,createdAt"}));
    EXPECT_EQ(profiles.data(profiles.index(0), ProfilesModel::nameRole).toString(), "Night");

    m.deleteProfile(QUuid(evening));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"remove 0-0"}));
    // Morning moves up to row 0 and is still the active profile.
    EXPECT_TRUE(profiles.data(profiles.index(0), ProfilesModel::isActiveRole).toBool());
}

}  // namespace
}  // namespace tessaphone::control
