/*
 * Turns wall time into the user's local broken-down time and into an ISO 8601 stamp with its UTC
 * offset, and reads the steady clock for SystemClock's monotonic seconds.
 */
#include "platform/Clock.h"

#include <cstdio>

namespace tessaphone::platform {

std::tm Clock::localTime(WallTime time) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    // localtime_r fills the caller's own struct, so concurrent calls share no static buffer.
    localtime_r(&seconds, &local);
    return local;
}

std::string Clock::iso8601(WallTime time) {
    std::tm local = localTime(time);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
    long offset = local.tm_gmtoff;
    char zone[24];
    // A zero offset is written as "Z". Otherwise the sign and the absolute offset are split into
    // hours and minutes: tm_gmtoff 19800 gives "+05:30", and -12600 gives "-03:30".
    if (offset == 0) {
        std::snprintf(zone, sizeof zone, "Z");
    } else {
        char sign = offset < 0 ? '-' : '+';
        offset = offset < 0 ? -offset : offset;
        std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", sign, offset / 3600, (offset % 3600) / 60);
    }
    return std::string(stamp) + zone;
}

double SystemClock::monotonicNow() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace tessaphone::platform
