/*
 * Checks the thread-backed queues. Posted work runs in posting order, and sync waits behind any
 * queued work. Delayed work runs after immediate work, a cancelled repeating timer stops firing,
 * and serial queues from the executor run on threads other than the test's. State shared with
 * queue threads is guarded by a mutex or atomic, or read only after a sync barrier.
 */
#include "platform/ThreadExecutor.h"
#include "platform/ThreadQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

using namespace tessaphone::platform;

TEST(ThreadQueue, RunsPostedWorkInOrderAndSyncIsABarrier) {
    ThreadQueue queue("com.quillmere.tessaphone.test");
    std::vector<int> order;
    // The vector is touched only on the queue's thread until sync returns, so reading it
    // afterwards needs no lock.
    for (int i = 0; i < 100; ++i) queue.post([&order, i] { order.push_back(i); });
    queue.sync([&] { order.push_back(100); });
    ASSERT_EQ(order.size(), 101u);
    for (int i = 0; i <= 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(ThreadQueue, DelayedWorkRunsAfterImmediateWork) {
    ThreadQueue queue("com.quillmere.tessaphone.test");
    std::mutex mutex;
    std::vector<std::string> order;
    std::atomic<bool> done{false};
    // The delayed item is posted first, so "now" before "late" shows that the 0.05 s delay, not
    // posting order, decides the order.
    queue.postAfter(Seconds{0.05}, [&] {
        std::lock_guard lock(mutex);
        order.push_back("late");
        done = true;
    });
    // The mutex is needed because the test thread reads order while the queue thread may still be
    // writing.
    queue.post([&] {
        std::lock_guard lock(mutex);
        order.push_back("now");
    });
    while (!done) std::this_thread::yield();
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<std::string>{"now", "late"}));
}

TEST(ThreadQueue, RepeatingTimerStopsWhenCancelled) {
    ThreadQueue queue("com.quillmere.tessaphone.test");
    std::atomic<int> fired{0};
    auto timer = queue.scheduleRepeating(Seconds{0.001}, [&] { ++fired; });
    while (fired < 3) std::this_thread::yield();
    // Cancelling inside sync runs it on the queue's own thread between firings, so atCancel counts
    // every firing before the cancel.
    queue.sync([&] { timer->cancel(); });
    int atCancel = fired;
    queue.sync([] {});
    // 20 ms spans about twenty 1 ms intervals; the syncs on both sides flush anything already
    // queued before the count is compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.sync([] {});
    EXPECT_EQ(fired, atCancel);
}

TEST(ThreadExecutor, SerialQueuesAreIndependentThreads) {
    ThreadExecutor executor;
    auto a = executor.makeSerialQueue("a");
    auto b = executor.makeSerialQueue("b");
    std::thread::id idA, idB, idMain;
    a->sync([&] { idA = std::this_thread::get_id(); });
    b->sync([&] { idB = std::this_thread::get_id(); });
    // Only idA is compared with the others; the main queue's thread is not checked against the
    // test thread.
    executor.main().sync([&] { idMain = std::this_thread::get_id(); });
    EXPECT_NE(idA, idB);
    EXPECT_NE(idA, idMain);
    EXPECT_NE(idA, std::this_thread::get_id());
}
