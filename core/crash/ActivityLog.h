#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Clock.h"

namespace tessaphone::crash {

// The small plain-text log of launches and crashes that the user can read and mail along.
// Each entry is "[" + UTC time + "] " + the message, which carries its own final newline.
// The file is private to the user (0600); once it grows past `rotationSize` it is moved
// aside with ".old" appended (replacing the previous one) and a new file is started.
class ActivityLog {
public:
    static constexpr std::uintmax_t rotationSize = 1'048'576;

    explicit ActivityLog(std::string path, std::shared_ptr<const platform::Clock> clock = nullptr);

    // Appends one entry; a file that cannot be opened drops the entry.
    void write(const std::string& message) const;

    const std::string& path() const { return path_; }
    std::string oldPath() const { return path_ + ".old"; }

private:
    void rotateIfNeeded() const;

    std::string path_;
    std::shared_ptr<const platform::Clock> clock_;
};

}  // namespace tessaphone::crash
