/*
 * Spawns the demo children by running this executable again with the child argument. Each child is
 * started under its binary name and described by a desktop entry in a per-process folder. The
 * destructor terminates and reaps every child and removes the folder. desktopEntries appends that
 * folder to the standard data directories so that discovery resolves the children like installed
 * applications.
 */
#include "shell/DemoApplications.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessaphone::app {

namespace {

struct DemoApplication {
    const char* binary;
    const char* name;
    const char* icon;
};

constexpr DemoApplication kApplications[] = {
    {"tessaphone-demo-radio", "Demo Radio", "audio-x-generic"},
    {"tessaphone-demo-player", "Demo Player", "multimedia-player"},
};

}  // namespace

int DemoApplications::runChild() {
    // The kernel sends SIGTERM to this child when its parent thread ends.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died before prctl took effect; the orphan is then reparented to pid 1
    // and would never get the signal.
    if (getppid() == 1) return 0;  // the parent is already gone
    // pause returns only after a handled signal; SIGTERM's default action ends the process.
    for (;;) pause();
}

DemoApplications::DemoApplications() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Falls back to /tmp when the variable is unset or empty; the pid in the name keeps concurrent
    // instances apart.
    folder_ =
        std::filesystem::path(runtime && *runtime ? runtime : "/tmp") / ("tessaphone-demo-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_ / "applications");

    // The children are this same executable, found through /proc.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const auto& application : kApplications) {
        std::ofstream(folder_ / "applications" / (std::string(application.binary) + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << application.name << "\nExec=" << application.binary
            << "\nIcon=" << application.icon << "\n";
        // The entry matches the child by the name it is started under (argv[0]).
        char* argv[] = {const_cast<char*>(application.binary), const_cast<char*>(childArgument), nullptr};
        pid_t pid = 0;
        // A failed spawn is skipped, so pids_ may hold fewer than two ids.
        if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) == 0) pids_.push_back(pid);
    }
}

DemoApplications::~DemoApplications() {
    for (auto pid : pids_) {
        kill(pid, SIGTERM);
        // Waiting reaps each child so no zombie outlives the mixer.
        waitpid(pid, nullptr, 0);
    }
    std::error_code ignored;
    // Removal errors are ignored; the folder is temporary.
    std::filesystem::remove_all(folder_, ignored);
}

platform::DesktopEntryIndex DemoApplications::desktopEntries() const {
    const auto environment = platform::DesktopEntryIndex::processEnvironment();
    auto directories = platform::DesktopEntryIndex::dataDirectories(environment);
    // The folder holds its entries under applications, as a data directory does, and is searched
    // after the standard ones.
    directories.push_back(folder_.string());
    return platform::DesktopEntryIndex(directories, platform::DesktopEntryIndex::locale(environment));
}

}  // namespace tessaphone::app
