#pragma once

#include "platform/Executor.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessaphone::platform {

// Executor on virtual time for tests: nothing runs until the test advances the clock, then every
// task that falls due runs on the test's thread in due-time order (posting order among equals),
// including work that running tasks post or schedule within the advanced span.
class VirtualExecutor final : public Executor {
public:
    VirtualExecutor();
    ~VirtualExecutor() override;

    Queue& main() override;
    std::shared_ptr<Queue> makeSerialQueue(const std::string& label) override;
    Queue& background() override;

    // Seconds of virtual time since construction.
    double now() const { return now_; }
    // Moves time forward by `seconds`, running everything that falls due on the way.
    void advance(double seconds);
    // Runs everything due now (time does not move).
    void runUntilIdle() { advance(0); }
    std::size_t pendingCount() const { return tasks_.size(); }
    // Labels of the serial queues made so far, in creation order.
    const std::vector<std::string>& queueLabels() const { return labels_; }

private:
    friend class VirtualQueue;
    void schedule(const Queue* queue, double due, Task task);
    bool runNextDueBy(double limit);
    // Runs the tasks of `queue` that are due now, in order; other queues' work waits.
    void runDueOf(const Queue* queue);

    struct Scheduled {
        const Queue* queue;
        Task task;
    };

    double now_ = 0;
    std::uint64_t nextSequence_ = 0;
    std::multimap<std::pair<double, std::uint64_t>, Scheduled> tasks_;
    std::unique_ptr<Queue> main_;
    std::unique_ptr<Queue> background_;
    std::vector<std::string> labels_;
};

}  // namespace tessaphone::platform
