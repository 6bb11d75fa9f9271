#pragma once

#include "platform/Executor.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace tessaphone::platform {

// A serial queue served by one thread of its own, with delayed work on the monotonic clock.
// Destruction runs the work that is already due, drops what is still delayed and joins the thread.
class ThreadQueue final : public Queue, public std::enable_shared_from_this<ThreadQueue> {
public:
    explicit ThreadQueue(std::string label);
    ~ThreadQueue() override;

    void post(Task task) override;
    void postAfter(Seconds delay, Task task) override;
    std::unique_ptr<Timer> scheduleRepeating(Seconds interval, Task task) override;
    void sync(Task task) override;

    const std::string& label() const { return label_; }

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    void enqueue(TimePoint due, Task task);
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<std::pair<TimePoint, std::uint64_t>, Task> tasks_;
    std::uint64_t nextSequence_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tessaphone::platform
