#pragma once

#include <chrono>

namespace tessaphone::exec {

// The firing times of a repeating timer on the monotonic clock: firing n is due at
// start + n * interval, so rounding each wait to whole milliseconds never adds up (1/60 s stays
// 60 firings a second, not 58.8). After a stall the missed firings are skipped, not bunched.
class RepeatingSchedule {
public:
    using Clock = std::chrono::steady_clock;

    RepeatingSchedule(Clock::time_point start, std::chrono::duration<double> interval)
        : start_(start), interval_(interval.count() > 0 ? interval : std::chrono::duration<double>(0.001)) {}

    // The first due time after `now`.
    Clock::time_point nextDue(Clock::time_point now) {
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        long long next = elapsed < 0 ? 1 : static_cast<long long>(elapsed / interval_.count()) + 1;
        if (next <= fired_) next = fired_ + 1;
        fired_ = next;
        return start_ + std::chrono::duration_cast<Clock::duration>(interval_ * static_cast<double>(next));
    }

    // Whole milliseconds to wait from `now` until `due`, rounded up so the firing is never early.
    static int waitMilliseconds(Clock::time_point now, Clock::time_point due) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
        return wait > 0 ? static_cast<int>(wait) : 0;
    }

private:
    Clock::time_point start_;
    std::chrono::duration<double> interval_;
    long long fired_ = 0;
};

}  // namespace tessaphone::exec
