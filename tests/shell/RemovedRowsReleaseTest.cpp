#include "shell/RemovedRowsRelease.h"

#include "support/QtTestApp.h"

#include <QStringListModel>

#include <gtest/gtest.h>

#include <chrono>

namespace tessaphone::app {
namespace {

using control::testing::runEventsUntil;
using namespace std::chrono_literals;

class RemovedRowsReleaseTest : public ::testing::Test {
protected:
    static constexpr int kDelayMs = 20;
    QCoreApplication& app = control::testing::qtTestApp();
    QStringListModel model{{"a", "b", "c", "d", "e", "f"}};
    int releases = 0;
    RemovedRowsRelease release{model, kDelayMs, [this] { ++releases; }};
};

TEST_F(RemovedRowsReleaseTest, ABurstOfRemovalsIsReleasedOnceAfterTheDelay) {
    model.removeRows(0, 1);
    model.removeRows(0, 2);
    model.removeRows(1, 1);
    EXPECT_EQ(releases, 0) << "not before the removal has run its course";
    ASSERT_TRUE(runEventsUntil([&] { return releases > 0; }));
    runEventsUntil([] { return false; }, std::chrono::milliseconds(4 * kDelayMs));
    EXPECT_EQ(releases, 1);

    // Rows that leave later are released again.
    model.removeRows(0, 1);
    ASSERT_TRUE(runEventsUntil([&] { return releases == 2; }));
}

TEST_F(RemovedRowsReleaseTest, RowsThatOnlyComeOrChangeReleaseNothing) {
    model.insertRows(0, 3);
    model.setData(model.index(0), "g");
    model.moveRows({}, 0, 1, {}, 3);
    runEventsUntil([] { return false; }, std::chrono::milliseconds(10 * kDelayMs));
    EXPECT_EQ(releases, 0);
}

}  // namespace
}  // namespace tessaphone::app
