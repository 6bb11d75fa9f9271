/*
 * Wraps the inner executor's main queue in a queue that passes every call through unchanged, but
 * first appends the interval, in seconds, of each repeating timer to the executor's timersMade.
 */
#include "support/TimerRecordingExecutor.h"

namespace tessaphone::control::testing {

namespace {

class RecordingQueue final : public platform::Queue {
public:
    RecordingQueue(platform::Queue& inner, std::vector<double>& made) : inner_(inner), made_(made) {}
    void post(platform::Task task) override { inner_.post(std::move(task)); }
    void postAfter(platform::Seconds delay, platform::Task task) override { inner_.postAfter(delay, std::move(task)); }
    std::unique_ptr<platform::Timer> scheduleRepeating(platform::Seconds interval, platform::Task task) override {
        made_.push_back(interval.count());
        return inner_.scheduleRepeating(interval, std::move(task));
    }
    void sync(platform::Task task) override { inner_.sync(std::move(task)); }

private:
    platform::Queue& inner_;
    std::vector<double>& made_;
};

}  // namespace

// timersMade is declared before main_, so it already exists when the wrapping queue takes a
// reference to it. Timers made on inner.main() directly, not through main(), are not recorded.
TimerRecordingExecutor::TimerRecordingExecutor(platform::Executor& inner)
    : inner_(inner), main_(std::make_unique<RecordingQueue>(inner.main(), timersMade)) {}

}  // namespace tessaphone::control::testing
