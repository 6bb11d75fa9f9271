/*
 * Checks what ActivityLog writes and where. Each write is prefixed with the clock's UTC time in
 * brackets and gets no newline of its own. A new file gets mode 0600 whatever the umask. The file
 * rotates to oldPath only once it is already larger than rotationSize, and a path inside a missing
 * folder drops the entry. Each test shares a scratch folder and a fixed clock that the test can
 * move.
 */
#include "crash/ActivityLog.h"

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/CrashTestSupport.h"

namespace tessaphone::crash {
namespace {

using testing::FixedClock;
using testing::januaryFifth;
using testing::permissionBits;
using testing::readFile;
using testing::ScratchFolder;
using testing::writeFile;

class ActivityLogTest : public ::testing::Test {
protected:
    ScratchFolder folder;
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(januaryFifth());
    std::string path = folder.path() + "/activity.log";
    ActivityLog log{path, clock};
};

TEST_F(ActivityLogTest, EntriesCarryTheUtcTimeAndNoAddedNewline) {
    log.write("first\n");
    // Moves the clock 61 seconds on, from 10:20:30 to 10:21:31.
    clock->set(januaryFifth(61));
    log.write("no newline");
    log.write("\n");
    EXPECT_EQ(readFile(path),
              "[2026-01-05T10:20:30Z] first\n"
              "[2026-01-05T10:21:31Z] no newline"
              "[2026-01-05T10:21:31Z] \n");
}

TEST_F(ActivityLogTest, NewFileIsPrivateToTheUserWhateverTheUmask) {
    // With a umask of 0, nothing is masked off the mode the file is created with, so 0600 shows
    // that the log sets its own mode.
    mode_t previous = ::umask(0);
    log.write("hello\n");
    ::umask(previous);
    EXPECT_EQ(permissionBits(path), 0600u);
}

TEST_F(ActivityLogTest, RotatesOnlyPastTheLimit) {
    writeFile(path, std::string(ActivityLog::rotationSize, 'a'));
    log.write("at the limit\n");
    EXPECT_FALSE(std::filesystem::exists(log.oldPath())) << "exactly 1,048,576 bytes is not rotated";
    // The 36 bytes are the 23-byte prefix "[2026-01-05T10:20:30Z] " plus the 13 bytes of "at the
    // limit\n".
    EXPECT_EQ(std::filesystem::file_size(path), ActivityLog::rotationSize + 36);

    writeFile(log.oldPath(), "an earlier old log");
    writeFile(path, std::string(ActivityLog::rotationSize + 1, 'b'));
    log.write("fresh\n");
    EXPECT_EQ(readFile(path), "[2026-01-05T10:20:30Z] fresh\n");
    EXPECT_EQ(readFile(log.oldPath()), std::string(ActivityLog::rotationSize + 1, 'b'))
        << "the rotated log replaces the earlier old log";
    EXPECT_EQ(permissionBits(path), 0600u);
}

TEST_F(ActivityLogTest, UnwritableFolderDropsTheEntryQuietly) {
    ActivityLog missing(folder.path() + "/no/such/folder/activity.log", clock);
    missing.write("lost\n");
    EXPECT_FALSE(std::filesystem::exists(missing.path()));
}

}  // namespace
}  // namespace tessaphone::crash
