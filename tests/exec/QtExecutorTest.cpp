/*
 * Checks that QtExecutor's main queue runs posted and delayed work on the Qt application's thread
 * in due order, whichever thread posts it, and that repeating timers stop when cancelled from any
 * thread or when their handle is destroyed. It also checks that sync blocks its caller until the
 * loop has run the task, that serial and background queues run off the loop thread, and that work
 * still queued when an executor is destroyed never runs. Each test drives the loop with
 * runEventsUntil, and a condition that is never true is used only to let the loop run for a fixed
 * window.
 */
#include "control/support/QtTestApp.h"
#include "exec/QtExecutor.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace tessaphone::exec {
namespace {

using namespace std::chrono_literals;
using control::testing::runEventsUntil;

class QtExecutorTest : public ::testing::Test {
protected:
    // Makes sure the Qt test application exists before any test posts work to its loop.
    void SetUp() override { control::testing::qtTestApp(); }
    QtExecutor executor;
};

TEST_F(QtExecutorTest, PostedWorkRunsOnTheLoopThreadInPostingOrder) {
    std::vector<int> order;
    bool onLoopThread = true;
    for (int i = 0; i < 5; ++i)
        executor.main().post([&, i] {
            order.push_back(i);
            // The && keeps a single task that ran elsewhere from being hidden by later ones.
            onLoopThread = onLoopThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        });
    EXPECT_TRUE(order.empty()) << "posting must not run the work at once";
    ASSERT_TRUE(runEventsUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(onLoopThread);
}

TEST_F(QtExecutorTest, WorkPostedFromAnotherThreadRunsOnTheLoopThread) {
    std::atomic<bool> ran = false;
    // Written on the loop and read only after `ran` is seen true; the atomic store and load order
    // the two.
    Qt::HANDLE ranOn = nullptr;
    std::thread poster([&] {
        executor.main().post([&] {
            ranOn = QThread::currentThreadId();
            ran = true;
        });
    });
    poster.join();
    ASSERT_TRUE(runEventsUntil([&] { return ran.load(); }));
    // The expected thread is the test's own, because that is the thread that runs the loop in
    // runEventsUntil.
    EXPECT_EQ(ranOn, QThread::currentThreadId());
}

TEST_F(QtExecutorTest, DelayedWorkRunsInDueOrderNotBefore) {
    std::vector<int> order;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration firstAfter{};
    // The longer delay is posted first, so the order checked below can only come from the due
    // times.
    executor.main().postAfter(platform::Seconds(0.08), [&] { order.push_back(2); });
    executor.main().postAfter(platform::Seconds(0.03), [&] {
        firstAfter = std::chrono::steady_clock::now() - start;
        order.push_back(1);
    });
    ASSERT_TRUE(runEventsUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // 25 ms rather than 30 leaves room for a few milliseconds of timer coarseness.
    EXPECT_GE(firstAfter, 25ms);
}

TEST_F(QtExecutorTest, DelayedWorkFromAnotherThreadStillRuns) {
    std::atomic<bool> ran = false;
    std::thread poster([&] { executor.main().postAfter(platform::Seconds(0.01), [&] { ran = true; }); });
    poster.join();
    EXPECT_TRUE(runEventsUntil([&] { return ran.load(); }));
}

TEST_F(QtExecutorTest, RepeatingTimerFiresUntilCancelledFromItsOwnFiring) {
    int fired = 0;
    std::unique_ptr<platform::Timer> timer;
    timer = executor.main().scheduleRepeating(platform::Seconds(0.01), [&] {
        // Cancels from inside its own firing; the 80 ms window afterwards spans eight more
        // intervals, enough to show any extra firing.
        if (++fired == 3) timer->cancel();
    });
    ASSERT_TRUE(runEventsUntil([&] { return fired >= 3; }));
    runEventsUntil([] { return false; }, 80ms);
    EXPECT_EQ(fired, 3);
}

TEST_F(QtExecutorTest, DestroyingTheHandleStopsTheTimer) {
    int fired = 0;
    auto timer = executor.main().scheduleRepeating(platform::Seconds(0.01), [&] { ++fired; });
    ASSERT_TRUE(runEventsUntil([&] { return fired >= 1; }));
    timer.reset();
    // Counted after the reset, so a firing that ran before the handle went is not counted against
    // the check.
    const int atReset = fired;
    runEventsUntil([] { return false; }, 60ms);
    EXPECT_EQ(fired, atReset);
}

TEST_F(QtExecutorTest, CancelFromAnotherThreadStopsFurtherFirings) {
    std::atomic<int> fired = 0;
    auto timer = executor.main().scheduleRepeating(platform::Seconds(0.005), [&] { ++fired; });
    ASSERT_TRUE(runEventsUntil([&] { return fired >= 2; }));
    std::thread canceller([&] { timer->cancel(); });
    canceller.join();
    const int atCancel = fired;
    runEventsUntil([] { return false; }, 50ms);
    EXPECT_EQ(fired, atCancel);
}

TEST_F(QtExecutorTest, SyncFromAnotherThreadWaitsForTheLoopToRunTheTask) {
    std::atomic<bool> returned = false;
    bool ranOnLoop = false;
    std::thread caller([&] {
        executor.main().sync([&] { ranOnLoop = QThread::currentThread() == QCoreApplication::instance()->thread(); });
        returned = true;
    });
    // The loop must be pumped here while the caller waits in sync; joining first would leave no
    // thread to run the loop, and the caller would never return.
    ASSERT_TRUE(runEventsUntil([&] { return returned.load(); }));
    caller.join();
    EXPECT_TRUE(ranOnLoop);
}

TEST_F(QtExecutorTest, SerialQueuesRunOffTheLoopThreadInOrder) {
    auto queue = executor.makeSerialQueue("com.quillmere.tessaphone.discovery");
    std::vector<int> order;
    std::atomic<bool> offLoop = true;
    for (int i = 0; i < 4; ++i)
        queue->post([&, i] {
            order.push_back(i);
            if (QThread::currentThread() == QCoreApplication::instance()->thread()) offLoop = false;
        });
    // An empty sync works as a barrier: on a serial queue it returns only after the four earlier
    // posts have run, so no event pumping is needed.
    queue->sync([] {});
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(offLoop.load());

    std::atomic<bool> background = false;
    executor.background().sync([&] { background = QThread::currentThread() != QCoreApplication::instance()->thread(); });
    EXPECT_TRUE(background.load());
}

TEST_F(QtExecutorTest, WorkStillQueuedWhenTheExecutorGoesIsDropped) {
    bool ran = false;
    {
        // Destroyed at the end of the block with an immediate and a 1 ms task still queued; the 30
        // ms window would have let either of them run.
        QtExecutor shortLived;
        shortLived.main().post([&] { ran = true; });
        shortLived.main().postAfter(platform::Seconds(0.001), [&] { ran = true; });
    }
    runEventsUntil([] { return false; }, 30ms);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tessaphone::exec
