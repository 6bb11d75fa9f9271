#include "platform/ThreadQueue.h"

#include <atomic>
#include <future>

namespace tessaphone::platform {

namespace {

// The timer's state is shared with the queued firings, so a firing after cancel() finds it off.
class ThreadTimer final : public Timer {
public:
    explicit ThreadTimer(std::shared_ptr<std::atomic<bool>> active) : active_(std::move(active)) {}
    ~ThreadTimer() override { cancel(); }
    void cancel() override { active_->store(false); }

private:
    std::shared_ptr<std::atomic<bool>> active_;
};

}  // namespace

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
    auto active = std::make_shared<std::atomic<bool>>(true);
    auto fire = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakFire = fire;
    *fire = [this, active, interval, task = std::move(task), weakFire] {
        if (!active->load()) return;
        task();
        if (auto next = weakFire.lock(); next && active->load()) postAfter(interval, [next] { (*next)(); });
    };
    // The firing chain keeps itself alive through the copy it posts; the timer only switches it off.
    postAfter(interval, [fire] { (*fire)(); });
    return std::make_unique<ThreadTimer>(active);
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
        lock.unlock();
        task();
        lock.lock();
    }
}

}  // namespace tessaphone::platform
