#pragma once

#include "platform/Clock.h"
#include "platform/VirtualExecutor.h"

namespace tessaphone::platform {

// Clock that follows a VirtualExecutor's time; wall time starts at a fixed instant chosen by the test.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(const VirtualExecutor& executor, WallTime start = WallTime{std::chrono::seconds{1'800'000'000}})
        : executor_(executor), start_(start) {}
    WallTime wallNow() const override {
        return start_ + std::chrono::duration_cast<WallTime::duration>(std::chrono::duration<double>(executor_.now()));
    }
    double monotonicNow() const override { return executor_.now(); }

private:
    const VirtualExecutor& executor_;
    WallTime start_;
};

}  // namespace tessaphone::platform
