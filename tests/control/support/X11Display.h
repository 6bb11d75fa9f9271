#pragma once

#include "ReportingProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace tessaphone::control::testing {

// A private X server on a display number it picks itself; empty display() when it did not start.
// -noreset: by default an X server resets when its last client leaves and drops every connection
// it has accepted meanwhile, so a client that connects just as the one before it disconnects
// (a test's own second client, under load) would find its connection closed.
class Xvfb {
public:
    Xvfb()
        : server_({"Xvfb", "-displayfd", "{fd}", "-noreset", "-nolisten", "tcp", "-screen", "0", "1280x800x24"},
                  std::chrono::seconds(15)) {
        if (!server_.line().empty()) display_ = ":" + server_.line();
    }
    const std::string& display() const { return display_; }

private:
    ReportingProcess server_;
    std::string display_;
};

// Runs xdotool on the display; returns its exit status.
inline int xdotool(const std::string& display, std::vector<std::string> args) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>("xdotool")};
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execvp("xdotool", argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tessaphone::control::testing
