/*
 * Simulates queues on one thread and on virtual time: every VirtualQueue puts its work into its
 * executor's single map, keyed by due time and sequence number and tagged with the queue it came
 * from. Nothing runs until advance(), runUntilIdle() or a queue's sync() drives it, and each of
 * them runs the tasks on the caller's thread.
 */
#include "platform/VirtualExecutor.h"

#include "platform/RepeatingTimer.h"

#include <algorithm>

namespace tessaphone::platform {

class VirtualQueue final : public Queue {
public:
    explicit VirtualQueue(VirtualExecutor& executor) : executor_(executor) {}

    void post(Task task) override { executor_.schedule(this, executor_.now_, std::move(task)); }
    void postAfter(Seconds delay, Task task) override {
        executor_.schedule(this, executor_.now_ + delay.count(), std::move(task));
    }
    std::unique_ptr<Timer> scheduleRepeating(Seconds interval, Task task) override {
        return scheduleRepeatingOn(*this, interval, std::move(task));
    }
    // Everything is on one thread: run what this queue has due now, then the task. Other
    // queues' work waits, as it would on real threads while this queue is busy.
    void sync(Task task) override {
        executor_.runDueOf(this);
        task();
    }

private:
    VirtualExecutor& executor_;
};

VirtualExecutor::VirtualExecutor()
    : main_(std::make_unique<VirtualQueue>(*this)), background_(std::make_unique<VirtualQueue>(*this)) {}

VirtualExecutor::~VirtualExecutor() = default;

Queue& VirtualExecutor::main() { return *main_; }

std::shared_ptr<Queue> VirtualExecutor::makeSerialQueue(const std::string& label) {
    labels_.push_back(label);
    return std::make_shared<VirtualQueue>(*this);
}

Queue& VirtualExecutor::background() { return *background_; }

void VirtualExecutor::schedule(const Queue* queue, double due, Task task) {
    tasks_.emplace(std::make_pair(due, nextSequence_++), Scheduled{queue, std::move(task)});
}

// The search starts over after each task, because the task may have scheduled more work for this
// queue that is due now; it ends once none of this queue's entries is due.
void VirtualExecutor::runDueOf(const Queue* queue) {
    for (;;) {
        auto next = std::find_if(tasks_.begin(), tasks_.end(), [&](const auto& entry) {
            return entry.second.queue == queue && entry.first.first <= now_;
        });
        if (next == tasks_.end()) return;
        Task task = std::move(next->second.task);
        tasks_.erase(next);
        task();
    }
}

bool VirtualExecutor::runNextDueBy(double limit) {
    auto first = tasks_.begin();
    if (first == tasks_.end() || first->first.first > limit) return false;
    if (first->first.first > now_) now_ = first->first.first;
    Task task = std::move(first->second.task);
    tasks_.erase(first);
    task();
    return true;
}

void VirtualExecutor::advance(double seconds) {
    const double target = now_ + seconds;
    // Example: at time 0 with tasks due at 1 and 3, advance(2) runs the first with now() at 1,
    // stops before the one at 3, then sets now() to 2; work posted by the first task at a due time
    // of 2 or less would also run.
    while (runNextDueBy(target)) {
    }
    now_ = target;
}

}  // namespace tessaphone::platform
