/*
 * Keeps a fixture proc tree in a temporary folder that holds one pid folder with a stat file per
 * process. write() adds or replaces a process and remove() makes it vanish. reader() hands out a
 * ProcReader rooted at that folder, built with the same 100 ticks per second and 4096-byte pages
 * that write() assumes.
 */
#pragma once

#include "platform/AudioObjectID.h"
#include "platform/linux/ProcReader.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace tessaphone::control::testing {

// A proc folder of fixtures: one stat file per process.
class FakeProc {
public:
    // The folder is named after the test program's own pid, so two test programs running at once
    // never share it; clearing it first drops anything a previous program with the same pid left
    // behind.
    FakeProc() : root_(std::filesystem::temp_directory_path() / ("tessaphone-proc-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    ~FakeProc() { std::filesystem::remove_all(root_); }
    // Copying is deleted because each copy's destructor would remove the same folder under the
    // other.
    FakeProc(const FakeProc&) = delete;
    FakeProc& operator=(const FakeProc&) = delete;

    // CPU times in clock ticks of 1/100 s, sizes in bytes (resident in 4096-byte pages).
    void write(platform::ProcessID pid, std::uint64_t userTicks, std::uint64_t systemTicks, int threads,
               std::uint64_t virtualBytes, std::uint64_t residentPages) {
        std::filesystem::create_directories(root_ / std::to_string(pid));
        // The values sit where proc's stat format puts them: user and system ticks as the 14th and
        // 15th fields, threads as the 20th, virtual size as the 23rd and resident pages as the
        // 24th; the name in parentheses holds a space, as real names may.
        std::ofstream(root_ / std::to_string(pid) / "stat")
            << pid << " (some app) S 1 1 1 0 -1 0 0 0 0 0 " << userTicks << ' ' << systemTicks << " 0 0 20 0 " << threads
            << " 0 100 " << virtualBytes << ' ' << residentPages << " 0 0 0\n";
    }
    void remove(platform::ProcessID pid) { std::filesystem::remove_all(root_ / std::to_string(pid)); }
    // Each call builds a new reader over the same folder, so it sees later write() and remove()
    // calls.
    std::shared_ptr<const platform::ProcReader> reader() const {
        return std::make_shared<const platform::ProcReader>(root_.string(), 100, 4096);
    }

private:
    std::filesystem::path root_;
};

}  // namespace tessaphone::control::testing
