#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace tessaphone::platform {

using WallTime = std::chrono::system_clock::time_point;

// Wall time (for names and log stamps, shown in the user's time zone) and monotonic time
// (for intervals). Injected so that tests can run on virtual time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual WallTime wallNow() const = 0;
    // Seconds on a clock that never goes back; its origin is arbitrary.
    virtual double monotonicNow() const = 0;

    // Broken-down local time of `time` in the user's time zone.
    static std::tm localTime(WallTime time);
    // "2026-12-14T15:10:36+01:00": ISO 8601 with the local offset.
    static std::string iso8601(WallTime time);
};

class SystemClock final : public Clock {
public:
    WallTime wallNow() const override { return std::chrono::system_clock::now(); }
    double monotonicNow() const override;
};

}  // namespace tessaphone::platform
