/*
 * Checks RemovedRowsRelease on a 100-row QStringListModel. Its callback is expected once after a
 * burst of removals falls quiet for the delay, and once within the longest wait when removals
 * never pause. Rows that are only inserted, changed or moved must bring no call. The release's
 * timers fire only while runEventsUntil turns the Qt event loop, so each test runs it before
 * reading `releases`.
 */
#include "shell/RemovedRowsRelease.h"

#include "support/QtTestApp.h"

#include <QElapsedTimer>
#include <QStringListModel>

#include <gtest/gtest.h>

#include <chrono>

namespace tessaphone::app {
namespace {

using control::testing::runEventsUntil;

class RemovedRowsReleaseTest : public ::testing::Test {
protected:
    // Short times keep the suite fast: 20 ms of quiet ends a burst, and 200 ms caps the wait while
    // rows keep leaving.
    static constexpr int kDelayMs = 20;
    static constexpr int kMaxWaitMs = 200;
    QCoreApplication& app = control::testing::qtTestApp();
    QStringListModel model{QStringList(100, QStringLiteral("row"))};
    int releases = 0;
    RemovedRowsRelease release{model, kDelayMs, kMaxWaitMs, [this] { ++releases; }};
};

TEST_F(RemovedRowsReleaseTest, ABurstOfRemovalsIsReleasedOnceAfterTheDelay) {
    model.removeRows(0, 1);
    model.removeRows(0, 2);
    model.removeRows(1, 1);
    EXPECT_EQ(releases, 0) << "not before the removal has run its course";
    ASSERT_TRUE(runEventsUntil([&] { return releases > 0; }));
    // Runs events for a full 80 ms (4 × 20) with a stop that never holds, long enough for a second
    // release of the same burst to show.
    runEventsUntil([] { return false; }, std::chrono::milliseconds(4 * kDelayMs));
    EXPECT_EQ(releases, 1);

    // Rows that leave later are released again.
    model.removeRows(0, 1);
    ASSERT_TRUE(runEventsUntil([&] { return releases == 2; }));
}

TEST_F(RemovedRowsReleaseTest, RowsThatKeepLeavingAreReleasedWithinTheLongestWait) {
    // A row leaves every few milliseconds, never a quiet delay between two: the release comes anyway.
    QElapsedTimer clock;
    clock.start();
    while (releases == 0 && model.rowCount() > 0 && clock.elapsed() < 5000) {
        model.removeRows(0, 1);
        // At 5 ms (20 / 4) per row, every pause is shorter than the delay, so only the longest
        // wait can bring the release. At that pace the 100 rows last about 500 ms, well past the
        // 200 ms cap.
        runEventsUntil([] { return false; }, std::chrono::milliseconds(kDelayMs / 4));
    }
    EXPECT_EQ(releases, 1);
    EXPECT_GT(model.rowCount(), 0) << "released only once the rows ran out";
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
