#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace tessaphone::control::testing {

// A helper server a test starts (an X server, a message bus) that reports one line (its display
// number, its address) on a file descriptor named on its command line. Its output is silenced;
// it is stopped when the object goes.
class ReportingProcess {
public:
    // Every "{fd}" inside an argument becomes the number of the descriptor to report on. An empty
    // line() means the program did not start or did not report within `timeout`.
    ReportingProcess(std::vector<std::string> argv, std::chrono::milliseconds timeout) {
        int fds[2];
        if (pipe(fds) != 0) return;
        for (auto& arg : argv)
            for (auto at = arg.find("{fd}"); at != std::string::npos; at = arg.find("{fd}"))
                arg.replace(at, 4, std::to_string(fds[1]));
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            if (int null = open("/dev/null", O_WRONLY); null >= 0) dup2(null, 1), dup2(null, 2);
            std::vector<char*> args;
            for (auto& arg : argv) args.push_back(arg.data());
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(fds[1]);
        if (pid_ > 0) {
            pollfd waitFor{fds[0], POLLIN, 0};
            const auto deadline = std::chrono::steady_clock::now() + timeout;
            while (std::chrono::steady_clock::now() < deadline) {
                if (poll(&waitFor, 1, 100) <= 0) continue;
                char c;
                if (read(fds[0], &c, 1) != 1 || c == '\n') break;
                line_ += c;
            }
        }
        close(fds[0]);
    }
    ~ReportingProcess() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    ReportingProcess(const ReportingProcess&) = delete;
    ReportingProcess& operator=(const ReportingProcess&) = delete;

    const std::string& line() const { return line_; }

private:
    pid_t pid_ = -1;
    std::string line_;
};

}  // namespace tessaphone::control::testing
