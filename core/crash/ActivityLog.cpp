/*
 * Appends timestamped entries to a size-capped text file. Each write first moves an oversized file
 * aside to the ".old" name, then opens the file with O_APPEND, writes one line and closes it
 * again, so no descriptor stays open between calls. Rotation is checked before the new entry is
 * added, so the file can end up one entry past rotationSize.
 */
#include "crash/ActivityLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "crash/PosixWrite.h"
#include "crash/UtcTimestamp.h"

namespace tessaphone::crash {

ActivityLog::ActivityLog(std::string path, std::shared_ptr<const platform::Clock> clock)
    : path_(std::move(path)), clock_(clock ? std::move(clock) : std::make_shared<platform::SystemClock>()) {}

void ActivityLog::rotateIfNeeded() const {
    struct stat info {};
    // A file that doesn't exist yet needs no rotation; the open in write creates it.
    if (::stat(path_.c_str(), &info) != 0) return;
    // A file of exactly rotationSize bytes is kept; rotation starts only once it is larger.
    if (static_cast<std::uintmax_t>(info.st_size) <= rotationSize) return;
    const std::string old = oldPath();
    ::unlink(old.c_str());
    ::rename(path_.c_str(), old.c_str());
}

void ActivityLog::write(const std::string& message) const {
    rotateIfNeeded();
    const std::string timestamp = utcTimestamp(clock_->wallNow());
    std::string line;
    line.reserve(timestamp.size() + message.size() + 3);
    line.append("[").append(timestamp).append("] ").append(message);
    // O_APPEND puts every entry at the current end even if another writer got there first.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // A file that can't be opened or created drops the entry without reporting it.
    if (fd < 0) return;
    writeAll(fd, line);
    ::close(fd);
}

}  // namespace tessaphone::crash
