#pragma once

#include <string>

#include "platform/Clock.h"

namespace tessaphone::crash {

// "2026-01-05T10:20:30Z": ISO 8601 internet date-time in UTC, whole seconds.
std::string utcTimestamp(platform::WallTime time);

}  // namespace tessaphone::crash
