// The records on their own: the changes of one operation reach the list models as one change per
// row, once the outermost batch ends.

#include "control/AppListModel.h"
#include "control/AppRecords.h"
#include "support/QtTestApp.h"
#include "support/TestApps.h"

#include <gtest/gtest.h>

#include <QObject>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tessaphone::control {
namespace {

using testing::makeApp;

// What a model announced: "insert <pid>", "remove" and "data <pid> <role>,<role>…" (roles sorted).
class Announcements {
public:
    explicit Announcements(AppListModel& model) : model_(model) {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, [this](const QModelIndex&, int from, int to) {
            for (int row = from; row <= to; ++row) lines_.push_back("insert " + std::to_string(model_.pidAt(row)));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model, [this] { lines_.push_back("remove"); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this](const QModelIndex& from, const QModelIndex&, const QList<int>& roles) {
                             std::vector<std::string> names;
                             for (int role : roles) names.push_back(model_.roleNames().value(role).toStdString());
                             std::sort(names.begin(), names.end());
                             std::string line = "data " + std::to_string(model_.pidAt(from.row())) + " ";
                             for (const auto& name : names) line += name + (&name != &names.back() ? "," : "");
                             lines_.push_back(line);
                         });
    }
    std::vector<std::string> take() { return std::exchange(lines_, {}); }

private:
    AppListModel& model_;
    std::vector<std::string> lines_;
};

void markTapped(AppMixerRecord& r) { r.tapped = true; }

TEST(AppRecordsTest, ChangesInABatchReachEachModelAsOneChangePerRowWhenTheOutermostBatchEnds) {
    testing::qtTestApp();
    AppRecords records;
    records.setAudioApps({makeApp(1, "Alpha"), makeApp(2, "Beta")});
    records.change(1, fieldBit(AppField::tap), markTapped);
    Announcements applications(*records.applications());
    Announcements channels(*records.tappedChannels());

    {
        const AppRecords::Batch outer(records);
        records.change(1, fieldBit(AppField::volume), [](AppMixerRecord& r) { r.volume = 0.5f; });
        {
            const AppRecords::Batch inner(records);
            records.change(1, fieldBit(AppField::muted), [](AppMixerRecord& r) { r.muted = true; });
            records.change(2, fieldBit(AppField::tap), markTapped);
            records.change(2, fieldBit(AppField::volume), [](AppMixerRecord& r) { r.volume = 1.0f; });
        }
        EXPECT_TRUE(applications.take().empty()) << "nothing before the outermost batch ends";
        EXPECT_TRUE(channels.take().empty());
    }
    // Beta's row is a new one (a tapped row of its own), read whole: no change of it on top.
    EXPECT_EQ(applications.take(), (std::vector<std::string>{"remove", "insert 2", "data 1 isMuted,volume"}));
    EXPECT_EQ(channels.take(), (std::vector<std::string>{"insert 2", "data 1 isMuted,volume"}));
}

}  // namespace
}  // namespace tessaphone::control
