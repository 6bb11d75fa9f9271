#pragma once

#include <string_view>

namespace tessaphone::crash {

// Writes all of `bytes` to `fd`, retrying short and interrupted writes; false on an error.
bool writeAll(int fd, std::string_view bytes);

}  // namespace tessaphone::crash
