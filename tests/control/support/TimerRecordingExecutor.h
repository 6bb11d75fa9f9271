#pragma once

#include "platform/Executor.h"

#include <memory>
#include <string>
#include <vector>

namespace tessaphone::control::testing {

// Passes everything to another executor and writes down the interval of every repeating timer
// made on its main queue, so that tests can tell a recreated timer from one that kept running.
class TimerRecordingExecutor final : public platform::Executor {
public:
    explicit TimerRecordingExecutor(platform::Executor& inner);

    platform::Queue& main() override { return *main_; }
    std::shared_ptr<platform::Queue> makeSerialQueue(const std::string& label) override {
        return inner_.makeSerialQueue(label);
    }
    platform::Queue& background() override { return inner_.background(); }

    // Intervals, in seconds, of the repeating timers made on the main queue, in creation order.
    std::vector<double> timersMade;

private:
    platform::Executor& inner_;
    std::unique_ptr<platform::Queue> main_;
};

}  // namespace tessaphone::control::testing
