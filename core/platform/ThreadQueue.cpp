/*
 * Runs posted work on one thread of its own: post, postAfter and repeating timers all feed one
 * time-ordered map under a mutex, and run() sleeps on the condition variable until the earliest
 * entry falls due. Each key pairs the due time with a growing sequence number, so tasks due at the
 * same instant run in posting order.
 */
#include "platform/ThreadQueue.h"

#include "platform/RepeatingTimer.h"

#include <future>

namespace tessaphone::platform {

// thread_ is the last member, so the mutex, map and flags already exist when run() starts on the
// new thread.
ThreadQueue::ThreadQueue(std::string label) : label_(std::move(label)), thread_([this] { run(); }) {}

ThreadQueue::~ThreadQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ThreadQueue::post(Task task) { enqueue(std::chrono::steady_clock::now(), std::move(task)); }

void ThreadQueue::postAfter(Seconds delay, Task task) {
    enqueue(std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(delay),
            std::move(task));
}

std::unique_ptr<Timer> ThreadQueue::scheduleRepeating(Seconds interval, Task task) {
    return scheduleRepeatingOn(*this, interval, std::move(task));
}

void ThreadQueue::sync(Task task) {
    std::promise<void> done;
    post([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

void ThreadQueue::enqueue(TimePoint due, Task task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.emplace(std::make_pair(due, nextSequence_++), std::move(task));
    }
    wake_.notify_all();
}

void ThreadQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (tasks_.empty()) {
            if (stopping_) return;
            wake_.wait(lock);
            continue;
        }
        auto first = tasks_.begin();
        auto now = std::chrono::steady_clock::now();
        if (first->first.first > now) {
            if (stopping_) return;
            wake_.wait_until(lock, first->first.first);
            continue;
        }
        Task task = std::move(first->second);
        tasks_.erase(first);
        // The lock is released while the task runs so that the task, or other threads, can post to
        // this queue meanwhile without blocking.
        lock.unlock();
        task();
        lock.lock();
    }
}

}  // namespace tessaphone::platform
