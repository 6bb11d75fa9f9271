#include "shell/QuitSignals.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tessaphone::app {
namespace {

// A child whose quit hangs (its main loop never gets back from the aboutToQuit handler): the
// fallback must end it with SIGTERM, which the sound-server guard answers, some 5 seconds after
// the signal that asked it to quit, whichever that was (SIGHUP here).
TEST(QuitSignals, AQuitThatHangsIsEndedByTheFallback) {
    for (int sig : {SIGHUP}) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            int argc = 1;
            char name[] = "quit-child";
            char* argv[] = {name, nullptr};
            QCoreApplication application(argc, argv);
            QuitSignals quitSignals;
            QObject::connect(&application, &QCoreApplication::aboutToQuit, [] {
                for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
            });
            [[maybe_unused]] const ssize_t written = ::write(ready[1], "r", 1);
            std::_Exit(QCoreApplication::exec() == 0 ? 0 : 1);
        }
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        // The child is in its event loop once it has written: give the loop a moment to start.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto sent = std::chrono::steady_clock::now();
        ::kill(child, sig);

        int status = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() - sent < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            FAIL() << "signal " << sig << ": the hanging quit was not ended";
        }
        const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "signal " << sig << ", status " << status;
        EXPECT_GT(after, QuitSignals::fallbackSeconds - 0.5) << "not before the orderly quit had its time";
        EXPECT_LT(after, QuitSignals::fallbackSeconds + 3.0);
    }
}

}  // namespace
}  // namespace tessaphone::app
