#pragma once

#include "platform/AudioObjectID.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaphone::platform {

// CPU time, memory and threads of one process, as the statistics of the console show them.
struct ProcessTaskInfo {
    std::uint64_t totalUserNanoseconds = 0;
    std::uint64_t totalSystemNanoseconds = 0;
    std::uint64_t residentBytes = 0;
    std::uint64_t virtualBytes = 0;
    std::uint32_t threadCount = 0;
};

// Facts about running processes from the proc file system (/proc/<pid>/stat, comm, exe, cmdline,
// cgroup). The root is injectable so that tests read fixtures from a temporary folder. Every
// reader returns nothing (never throws) for a process that is gone, unreadable or malformed.
class ProcReader {
public:
    // `clockTicksPerSecond` and `pageSize` default to the system's (sysconf) when 0.
    explicit ProcReader(std::string root = "/proc", long clockTicksPerSecond = 0, long pageSize = 0);

    // Every numeric entry of the root, ascending.
    std::vector<ProcessID> pids() const;
    // The short name (comm: at most 15 bytes on Linux).
    std::optional<std::string> shortName(ProcessID pid) const;
    // The executable's absolute path (the exe link; a " (deleted)" mark is dropped).
    std::optional<std::string> executablePath(ProcessID pid) const;
    // Whether the process still runs: it is there and has not ended (a zombie, whose parent has
    // not collected it yet, has ended).
    bool runs(ProcessID pid) const;
    // The parent's process id (0 for processes started by the kernel).
    std::optional<ProcessID> parentPID(ProcessID pid) const;
    // CPU times, resident and virtual memory and thread count, from stat.
    std::optional<ProcessTaskInfo> taskInfo(ProcessID pid) const;
    // The arguments the process was started with (empty when unreadable, e.g. kernel threads).
    std::vector<std::string> commandLine(ProcessID pid) const;
    // Application ids the process's systemd unit names (app-<launcher>-<id>-<n>.scope,
    // app-<id>@<n>.service, …), most specific first; empty when it was not started as an app unit.
    std::vector<std::string> unitApplicationIDs(ProcessID pid) const;

    const std::string& root() const { return root_; }

private:
    std::string path(ProcessID pid, const char* leaf) const;
    // The fields of stat after the command name: index 0 is field 3 (state).
    std::optional<std::vector<std::string>> statFields(ProcessID pid) const;

    std::string root_;
    long clockTicksPerSecond_;
    long pageSize_;
};

}  // namespace tessaphone::platform
