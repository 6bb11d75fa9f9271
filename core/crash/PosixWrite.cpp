/*
 * Loops ::write until the whole view is out; EINTR retries, any other error returns false.
 */
#include "crash/PosixWrite.h"

#include <cerrno>
#include <unistd.h>

namespace tessaphone::crash {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A short write leaves the rest in the view for the next pass.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace tessaphone::crash
