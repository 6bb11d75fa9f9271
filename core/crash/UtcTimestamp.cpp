/*
 * Formats a wall-clock time as an ISO 8601 UTC string, in whole seconds taken from to_time_t.
 */
#include "crash/UtcTimestamp.h"

#include <ctime>

namespace tessaphone::crash {

std::string utcTimestamp(platform::WallTime time) {
    std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    // strftime returns the length written, without the terminator, so exactly those characters are
    // copied.
    std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(stamp, length);
}

}  // namespace tessaphone::crash
