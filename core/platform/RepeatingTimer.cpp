#include "platform/RepeatingTimer.h"

#include <atomic>

namespace tessaphone::platform {

namespace {

// The timer's state is shared with the queued firings, so a firing after cancel() finds it off.
class ChainedTimer final : public Timer {
public:
    explicit ChainedTimer(std::shared_ptr<std::atomic<bool>> active) : active_(std::move(active)) {}
    ~ChainedTimer() override { cancel(); }
    void cancel() override { active_->store(false); }

private:
    std::shared_ptr<std::atomic<bool>> active_;
};

}  // namespace

std::unique_ptr<Timer> scheduleRepeatingOn(Queue& queue, Seconds interval, Task task) {
    auto active = std::make_shared<std::atomic<bool>>(true);
    auto fire = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakFire = fire;
    *fire = [&queue, active, interval, task = std::move(task), weakFire] {
        if (!active->load()) return;
        task();
        if (auto next = weakFire.lock(); next && active->load()) queue.postAfter(interval, [next] { (*next)(); });
    };
    // The firing chain keeps itself alive through the copy it posts; the timer only switches it off.
    queue.postAfter(interval, [fire] { (*fire)(); });
    return std::make_unique<ChainedTimer>(active);
}

}  // namespace tessaphone::platform
