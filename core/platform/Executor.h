#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace tessaphone::platform {

using Task = std::function<void()>;
using Seconds = std::chrono::duration<double>;

// A repeating timer; destroying the handle or calling cancel() stops it. After cancel() returns
// the timer fires no more, except for a run already under way on another thread.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void cancel() = 0;
};

// Work that runs one task at a time, in the order it was posted (delayed work in due-time order).
class Queue {
public:
    virtual ~Queue() = default;
    virtual void post(Task task) = 0;
    virtual void postAfter(Seconds delay, Task task) = 0;
    // Fires every `interval`, the first time one interval from now, on this queue.
    virtual std::unique_ptr<Timer> scheduleRepeating(Seconds interval, Task task) = 0;
    // Runs `task` on this queue after everything posted before it that is already due, and
    // returns once it has run: the barrier that a final drain needs. Never call it from the queue itself.
    virtual void sync(Task task) = 0;
};

// The queues of the program: the main queue (every state change of the engine and the controller
// happens there), serial queues created by label, and a shared queue for background work.
class Executor {
public:
    virtual ~Executor() = default;
    virtual Queue& main() = 0;
    virtual std::shared_ptr<Queue> makeSerialQueue(const std::string& label) = 0;
    virtual Queue& background() = 0;
};

}  // namespace tessaphone::platform
