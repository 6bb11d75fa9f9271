// The mixer window's sectioned list over the controller's applications model: sections on virtual
// time, a change of section as a move (never a reset), a tap change as a new row, and the view
// state that goes with a row.

#include "support/ScriptedMixerTest.h"

#include "LevelMeterSmoother.h"
#include "PopoverAppList.h"
#include "control/AppListModel.h"

#include <QAbstractItemModelTester>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tessaphone::app {
namespace {

using control::testing::makeApp;

class PopoverAppListTest : public control::testing::ScriptedMixerTest {
protected:
    PopoverAppListTest() {
        PopoverAppList::setWallClock([this] { return wallSeconds(); });
    }
    ~PopoverAppListTest() override { PopoverAppList::setWallClock(nullptr); }

    double wallSeconds() const { return std::chrono::duration<double>(clock.wallNow().time_since_epoch()).count(); }

    // Makes `app` audible now, as the level loop sees it while it is tapped; untapped again, it
    // keeps its activity time while it stays listed. The loop's tick moves time on by its interval.
    void makeAudible(const engine::AudioApp& app) {
        model->toggleTap(app);
        engine->levels[app.pid] = {0.1f, 0.3f};
        levelTick();
        model->toggleTap(app);
    }
    static constexpr double kHiddenTick = 0.125;

    PopoverAppList& makeList() {
        makeScripted();
        list.setApplications(model->applicationsModel());
        tester = std::make_unique<QAbstractItemModelTester>(&list, QAbstractItemModelTester::FailureReportingMode::Fatal);
        connectLog();
        return list;
    }

    std::vector<std::pair<int, std::string>> rows() const {
        std::vector<std::pair<int, std::string>> result;
        const int section = list.roleNames().key("section");
        for (int row = 0; row < list.rowCount(); ++row)
            result.emplace_back(list.pidAt(row), list.data(list.index(row), section).toString().toStdString());
        return result;
    }

    void connectLog() {
        QObject::connect(&list, &QAbstractItemModel::rowsInserted, &list,
                         [this](const QModelIndex&, int first, int) { log.push_back("insert " + std::to_string(first)); });
        QObject::connect(&list, &QAbstractItemModel::rowsRemoved, &list,
                         [this](const QModelIndex&, int first, int) { log.push_back("remove " + std::to_string(first)); });
        QObject::connect(&list, &QAbstractItemModel::rowsMoved, &list,
                         [this](const QModelIndex&, int first, int, const QModelIndex&, int to) {
                             log.push_back("move " + std::to_string(first) + " before " + std::to_string(to));
                         });
        QObject::connect(&list, &QAbstractItemModel::modelReset, &list, [this] { log.push_back("reset"); });
    }
    std::vector<std::string> takeLog() { return std::exchange(log, {}); }

    PopoverAppList list;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::vector<std::string> log;
};

TEST_F(PopoverAppListTest, SectionsFollowPlayingAndActivityOnVirtualTime) {
    makeList();
    const auto music = makeApp(1, "Music"), chat = makeApp(2, "Chat", {}, false), video = makeApp(3, "Video", {}, false),
               mail = makeApp(4, "Mail", {}, false), radio = makeApp(5, "Radio");
    // Video was audible 60 s ago, Chat 59 s ago and Radio a second ago.
    makeAudible(video);
    executor.advance(1 - kHiddenTick);
    makeAudible(chat);
    executor.advance(58 - kHiddenTick);
    makeAudible(radio);
    executor.advance(1);
    refreshWith({music, radio, chat, video, mail});
    using Rows = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(rows(), (Rows{{1, "Playing"}, {5, "Playing"}, {2, "Recently Active"}, {3, "Idle"}, {4, "Idle"}}));
    EXPECT_EQ(list.playingCount(), 2);
    EXPECT_EQ(list.recentlyActiveCount(), 1);
    EXPECT_EQ(list.idleCount(), 2);
    EXPECT_EQ(list.firstSection(), "Playing");
    EXPECT_EQ(list.sectionCounts(), (QVariantMap{{"Playing", 2}, {"Recently Active", 1}, {"Idle", 2}}));
    takeLog();

    // A second later Chat's activity is 60 s old; the list sees it when the controller next
    // announces activity (with nothing tapped no level loop runs: the next refresh).
    executor.advance(1);
    EXPECT_EQ(list.recentlyActiveCount(), 1) << "no announcement, no change";
    refreshWith({music, radio, chat, video, mail});
    EXPECT_EQ(rows(), (Rows{{1, "Playing"}, {5, "Playing"}, {2, "Idle"}, {3, "Idle"}, {4, "Idle"}}));
    EXPECT_EQ(list.recentlyActiveCount(), 0);
    EXPECT_EQ(list.idleCount(), 3);
    EXPECT_TRUE(takeLog().empty()) << "still in its place: only its section changed";

    // Music stops: it moves down to Idle, in list order.
    refreshWith({radio, chat, makeApp(1, "Music", {}, false), video, mail});
    EXPECT_EQ(rows(), (Rows{{5, "Playing"}, {2, "Idle"}, {1, "Idle"}, {3, "Idle"}, {4, "Idle"}}));
    for (const auto& line : takeLog()) EXPECT_EQ(line.rfind("move", 0), 0u) << line;
}

// The names a view shows: each row's name read when its row comes in and again when a change of
// it is announced, as a list view's delegates read them, not looked up again afterwards.
class ShownNames {
public:
    explicit ShownNames(const PopoverAppList& list) : list_(list) {
        QObject::connect(&list, &QAbstractItemModel::rowsInserted, &list, [this](const QModelIndex&, int first, int last) {
            for (int row = first; row <= last; ++row) names_.insert(names_.begin() + row, nameAt(row));
        });
        QObject::connect(&list, &QAbstractItemModel::rowsRemoved, &list, [this](const QModelIndex&, int first, int last) {
            names_.erase(names_.begin() + first, names_.begin() + last + 1);
        });
        QObject::connect(&list, &QAbstractItemModel::rowsMoved, &list,
                         [this](const QModelIndex&, int from, int, const QModelIndex&, int to) {
                             std::string moved = names_[static_cast<std::size_t>(from)];
                             names_.erase(names_.begin() + from);
                             names_.insert(names_.begin() + (to > from ? to - 1 : to), std::move(moved));
                         });
        QObject::connect(&list, &QAbstractItemModel::dataChanged, &list,
                         [this](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                             if (!roles.isEmpty() && !roles.contains(control::AppListModel::nameRole)) return;
                             for (int row = from.row(); row <= to.row(); ++row)
                                 names_[static_cast<std::size_t>(row)] = nameAt(row);
                         });
        for (int row = 0; row < list.rowCount(); ++row) names_.push_back(nameAt(row));
    }
    const std::vector<std::string>& names() const { return names_; }

private:
    std::string nameAt(int row) const {
        return list_.data(list_.index(row), control::AppListModel::nameRole).toString().toStdString();
    }

    const PopoverAppList& list_;
    std::vector<std::string> names_;
};

TEST_F(PopoverAppListTest, EveryRowShowsItsOwnNameAfterOneStopsAndTheOthersMoveUp) {
    makeList();
    std::vector<engine::AudioApp> players;
    std::vector<std::string> names;
    for (int pid = 1; pid <= 13; ++pid) {
        names.push_back((pid < 10 ? "Player 0" : "Player ") + std::to_string(pid));
        players.push_back(makeApp(pid, names.back()));
    }
    refreshWith(players);
    const ShownNames shown(list);
    ASSERT_EQ(shown.names(), names);

    // Player 06 pauses: discovery lists the playing ones first, so each of the players after it
    // moves up a row before its own row changes.
    std::vector<engine::AudioApp> afterThePause = players;
    afterThePause.erase(afterThePause.begin() + 5);
    afterThePause.push_back(makeApp(6, "Player 06", {}, false));
    refreshWith(afterThePause);
    ASSERT_EQ(list.pidAt(12), 6);
    ASSERT_EQ(list.idleCount(), 1);
    std::vector<std::string> expected = names;
    expected.erase(expected.begin() + 5);
    expected.push_back("Player 06");
    EXPECT_EQ(shown.names(), expected);
}

TEST_F(PopoverAppListTest, ALevelTickThatMakesAnApplicationActiveMovesItsRow) {
    makeList();
    const auto music = makeApp(1, "Music", {}, false), chat = makeApp(2, "Chat", {}, false);
    listAndTap({music, chat}, {2});
    using Rows = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ(rows(), (Rows{{1, "Idle"}, {2, "Idle"}}));
    takeLog();
    engine->levels[2] = {0.5f, 0.4f};
    levelTick();
    EXPECT_EQ(rows(), (Rows{{2, "Recently Active"}, {1, "Idle"}}));
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"move 1 before 0"}));
}

TEST_F(PopoverAppListTest, ATapChangeIsANewRowWithoutTheOldViewState) {
    makeList();
    const auto music = makeApp(1, "Music"), chat = makeApp(2, "Chat");
    listAndTap({music, chat}, {1});
    const int viewState = list.roleNames().key("viewState");
    const int identity = list.roleNames().key("rowIdentity");
    list.keepViewState(1, {{"isEQExpanded", true}});
    EXPECT_EQ(list.data(list.index(0), viewState).toMap().value("isEQExpanded"), true);
    EXPECT_EQ(list.data(list.index(0), identity).toString(), "1-true");
    takeLog();

    model->toggleTap(music);
    EXPECT_EQ(takeLog(), (std::vector<std::string>{"remove 0", "insert 0"}));
    EXPECT_EQ(list.data(list.index(0), identity).toString(), "1-false");
    EXPECT_TRUE(list.data(list.index(0), viewState).toMap().isEmpty());
    model->toggleTap(music);
    EXPECT_TRUE(list.data(list.index(0), viewState).toMap().isEmpty()) << "tapped again: the old state is gone";
}

TEST_F(PopoverAppListTest, RowsCarryTheControllersRolesAndItsChanges) {
    makeList();
    listAndTap({makeApp(1, "Music"), makeApp(2, "Chat")}, {2});
    auto& source = *model->applicationsModel();
    const auto names = list.roleNames();
    for (auto [role, name] : source.roleNames().asKeyValueRange()) {
        const bool level = role == control::AppListModel::peakRole || role == control::AppListModel::rmsRole;
        EXPECT_EQ(names.value(role), level ? QByteArray() : name) << name.constData();
    }

    std::vector<std::pair<int, QList<int>>> changes;
    QObject::connect(&list, &QAbstractItemModel::dataChanged, &list,
                     [&](const QModelIndex& from, const QModelIndex&, const QList<int>& roles) {
                         changes.emplace_back(from.row(), roles);
                     });
    model->setVolume(2, 0.25f);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].first, 1);
    EXPECT_TRUE(changes[0].second.contains(control::AppListModel::volumeRole));
    EXPECT_FLOAT_EQ(list.data(list.index(1), control::AppListModel::volumeRole).toFloat(), 0.25f);
    EXPECT_EQ(list.data(list.index(0), control::AppListModel::noiseGateThresholdRole).toFloat(), -60.0f);
}

// The level loop's peaks reach the meters that watch them as calls; the rows do not change, so no
// binding of a row's delegate is looked at, and no section is worked out again.
TEST_F(PopoverAppListTest, ALevelTickHandsThePeaksToTheMetersAndChangesNoRow) {
    int clockReads = 0;
    PopoverAppList::setWallClock([&] {
        ++clockReads;
        return wallSeconds();
    });
    makeList();
    listAndTap({makeApp(1, "Music"), makeApp(2, "Chat"), makeApp(3, "Video")}, {1, 2, 3});
    engine->levels[1] = {0.2f, 0.5f};
    engine->levels[2] = {0.1f, 0.3f};
    levelTick();  // the first activity of each is announced
    takeLog();
    LevelMeterSmoother music;
    LevelMeterSmoother musicAgain;
    LevelMeterSmoother chat;
    auto gone = std::make_unique<LevelMeterSmoother>();
    for (auto [meter, pid] : {std::pair{&music, 1}, {&musicAgain, 1}, {&chat, 2}, {gone.get(), 2}}) {
        meter->setLevels(&list);
        meter->setPID(pid);
    }
    EXPECT_FLOAT_EQ(music.peak(), 0.5f) << "the peak of the moment, at once";
    EXPECT_FLOAT_EQ(chat.peak(), 0.3f);
    gone.reset();
    std::vector<QList<int>> changes;
    QObject::connect(&list, &QAbstractItemModel::dataChanged, &list,
                     [&](const QModelIndex&, const QModelIndex&, const QList<int>& roles) { changes.push_back(roles); });
    const int readsBefore = clockReads;

    for (float level : {0.4f, 0.6f, 0.3f}) {
        engine->levels[1] = {level / 2, level};
        engine->levels[2] = {level / 3, level / 2};
        levelTick();
        EXPECT_FLOAT_EQ(music.peak(), level);
        EXPECT_FLOAT_EQ(musicAgain.peak(), level);
        EXPECT_FLOAT_EQ(chat.peak(), level / 2);
    }
    EXPECT_EQ(clockReads, readsBefore) << "no section was worked out again";
    EXPECT_TRUE(takeLog().empty()) << "no row moved";
    EXPECT_TRUE(changes.empty()) << "a level reading is no row change";

    // A meter set to another process follows that one alone.
    chat.setPID(1);
    engine->levels[2] = {0.05f, 0.1f};
    levelTick();
    EXPECT_FLOAT_EQ(chat.peak(), 0.3f);

    // A second on, the activity times are announced again: each row is looked at, none moves.
    executor.advance(1);
    levelTick();
    EXPECT_GT(clockReads, readsBefore);
    EXPECT_TRUE(takeLog().empty());

    // Any other change of a row is passed on.
    changes.clear();
    model->setVolume(2, 0.25f);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(changes[0].contains(control::AppListModel::volumeRole));
    EXPECT_FALSE(changes[0].contains(control::AppListModel::peakRole));
}

}  // namespace
}  // namespace tessaphone::app
