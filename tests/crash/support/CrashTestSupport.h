/*
 * Helpers for crash-reporter tests: a temporary folder that deletes itself, a clock whose wall
 * time only the test changes, a builder of reporter options with fixed version fields, and small
 * readers and writers for files and permission bits. crashOptions takes a state folder path and a
 * clock, which ScratchFolder::path and a FixedClock can supply.
 */
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "crash/CrashReporter.h"
#include "platform/Clock.h"

namespace tessaphone::crash::testing {

// A private folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessaphone-crash-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place and creates the folder with owner-only
        // access; if it fails, path_ stays empty.
        if (char* made = ::mkdtemp(pattern.data())) path_ = made;
    }
    ~ScratchFolder() {
        std::error_code error;
        // Owner rights are restored first so removal still works after a test has taken them away;
        // the error_code overloads keep the destructor from throwing.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, error);
        std::filesystem::remove_all(path_, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Wall time that only moves when the test says so.
class FixedClock final : public platform::Clock {
public:
    explicit FixedClock(platform::WallTime time) : time_(time) {}
    platform::WallTime wallNow() const override { return time_; }
    // Monotonic time stays at zero whatever set is called with.
    double monotonicNow() const override { return 0; }
    void set(platform::WallTime time) { time_ = time; }

private:
    platform::WallTime time_;
};

// 2026-01-05T10:20:30Z plus `seconds`.
inline platform::WallTime januaryFifth(int seconds = 0) {
    return platform::WallTime{std::chrono::seconds{1'767'608'430 + seconds}};
}

// A reporter's options over `stateDir` with fixed versions, system and support address.
inline CrashReporter::Options crashOptions(const std::string& stateDir, std::shared_ptr<const platform::Clock> clock,
                                           std::string osVersion) {
    CrashReporter::Options options;
    options.stateDir = stateDir;
    options.clock = std::move(clock);
    options.shortVersion = "1.2";
    options.buildVersion = "34";
    options.osVersion = std::move(osVersion);
    options.supportEmail = "support@example.com";
    return options;
}

inline std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& text) {
    // Truncates any existing file; a failed open or write goes unreported.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline unsigned permissionBits(const std::string& path) {
    struct stat info {};
    // A missing file gives 0, the same as a file with no permission bits set.
    if (::stat(path.c_str(), &info) != 0) return 0;
    // 07777 keeps the nine permission bits plus setuid, setgid and sticky, so a file created with
    // mode 0600 reads back as 0600.
    return info.st_mode & 07777;
}

}  // namespace tessaphone::crash::testing
