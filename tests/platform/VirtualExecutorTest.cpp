/*
 * Checks the virtual executor, where time moves only when advance is called and every queue shares
 * one timeline. Work runs in due-time order across queues and equal due times keep posting order.
 * Work posted by running work runs in the same advance if it falls due inside the span. Repeating
 * timers fire once per interval until cancelled or destroyed. sync drains only its own queue, and
 * VirtualClock reads the executor's time.
 */
#include "platform/VirtualClock.h"
#include "platform/VirtualExecutor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tessaphone::platform;

TEST(VirtualExecutor, RunsDelayedWorkInDueTimeOrderAcrossQueues) {
    VirtualExecutor executor;
    auto serial = executor.makeSerialQueue("com.quillmere.tessaphone.test");
    std::vector<std::string> order;
    executor.main().postAfter(Seconds{0.5}, [&] { order.push_back("main 0.5"); });
    serial->postAfter(Seconds{0.3}, [&] { order.push_back("serial 0.3"); });
    executor.main().post([&] { order.push_back("main now"); });
    executor.background().postAfter(Seconds{2.0}, [&] { order.push_back("background 2.0"); });

    // At 1.0 the items due at 0, 0.3 and 0.5 run in that order, whatever their queue; the one due
    // at 2.0 waits for the next advance.
    executor.advance(1.0);
    EXPECT_EQ(order, (std::vector<std::string>{"main now", "serial 0.3", "main 0.5"}));
    EXPECT_DOUBLE_EQ(executor.now(), 1.0);
    executor.advance(1.0);
    EXPECT_EQ(order.back(), "background 2.0");
}

TEST(VirtualExecutor, RunsWorkThatRunningWorkPostsWhenItFallsDueInTheSpan) {
    VirtualExecutor executor;
    std::vector<std::pair<std::string, double>> seen;
    executor.main().postAfter(Seconds{0.3}, [&] {
        seen.emplace_back("first", executor.now());
        // Posted at 0.3, this is due at 1.8, past the first span's end at 1.0, so it runs only in
        // the second advance; the follow-up, due at 0.3, runs in the first and sees time 0.3.
        executor.main().postAfter(Seconds{1.5}, [&] { seen.emplace_back("retry", executor.now()); });
        executor.main().post([&] { seen.emplace_back("follow-up", executor.now()); });
    });
    executor.advance(1.0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].first, "follow-up");
    EXPECT_DOUBLE_EQ(seen[1].second, 0.3);
    executor.advance(0.8);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].first, "retry");
    EXPECT_DOUBLE_EQ(seen[2].second, 1.8);
}

TEST(VirtualExecutor, EqualDueTimesRunInPostingOrder) {
    VirtualExecutor executor;
    std::string order;
    // All five share due time 0.1, and advancing exactly 0.1 includes that instant, so the string
    // shows posting order.
    for (char c : std::string("abcde")) executor.main().postAfter(Seconds{0.1}, [&order, c] { order += c; });
    executor.advance(0.1);
    EXPECT_EQ(order, "abcde");
}

TEST(VirtualExecutor, RepeatingTimerFiresEachIntervalUntilCancelled) {
    VirtualExecutor executor;
    int fired = 0;
    auto timer = executor.main().scheduleRepeating(Seconds{2.0}, [&] { ++fired; });
    // Firings fall at 2, 4, 6 and 8 s: none by 1.9, and four by 8.1 after the next advance.
    executor.advance(1.9);
    EXPECT_EQ(fired, 0);
    executor.advance(6.2);
    EXPECT_EQ(fired, 4);
    timer->cancel();
    executor.advance(10);
    EXPECT_EQ(fired, 4);
}

TEST(VirtualExecutor, DestroyingTheTimerStopsIt) {
    VirtualExecutor executor;
    int fired = 0;
    {
        auto timer = executor.main().scheduleRepeating(Seconds{0.1}, [&] { ++fired; });
        // Firings at 0.1, 0.2 and 0.3 happen by 0.35; the timer handle then leaves scope, and the
        // further second adds none.
        executor.advance(0.35);
    }
    executor.advance(1);
    EXPECT_EQ(fired, 3);
}

TEST(VirtualExecutor, SyncRunsQueuedWorkBeforeItsTask) {
    VirtualExecutor executor;
    auto queue = executor.makeSerialQueue("com.quillmere.tessaphone.audiorecorder");
    std::string order;
    queue->post([&] { order += "drain "; });
    // No advance is needed; sync runs the queue's pending post first, then its own task.
    queue->sync([&] { order += "final"; });
    EXPECT_EQ(order, "drain final");
    // Only the made serial queue's label is expected; main is not listed.
    EXPECT_EQ(executor.queueLabels(), std::vector<std::string>{"com.quillmere.tessaphone.audiorecorder"});
}

TEST(VirtualExecutor, SyncLeavesOtherQueuesWorkWaiting) {
    VirtualExecutor executor;
    auto writer = executor.makeSerialQueue("writer");
    std::string order;
    executor.main().post([&] { order += "main "; });
    writer->post([&] { order += "drain "; });
    writer->sync([&] { order += "final "; });
    // sync ran only the writer queue, so main's earlier post is still waiting until runUntilIdle.
    EXPECT_EQ(order, "drain final ");
    executor.runUntilIdle();
    EXPECT_EQ(order, "drain final main ");
}

TEST(VirtualClock, FollowsTheExecutorsTime) {
    VirtualExecutor executor;
    VirtualClock clock(executor);
    auto start = clock.wallNow();
    executor.advance(2.5);
    EXPECT_DOUBLE_EQ(clock.monotonicNow(), 2.5);
    // Monotonic time equals executor time, and wall time moves by the same 2.5 s, read as 2500 ms.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(clock.wallNow() - start).count(), 2500);
}
