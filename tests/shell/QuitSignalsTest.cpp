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

using Clock = std::chrono::steady_clock;

struct QuitRun {
    int status = 0;
    // Seconds from the signal to the child's end.
    double seconds = 0;
};

// A child whose quit (its aboutToQuit handler, while the main loop waits for it) finishes `steps`
// steps of a second each and then hangs for good, or returns when `hangs` is false. Sent `sig`
// once its event loop runs; killed when it outlives `limit` seconds (an error of the test's).
QuitRun runQuit(int sig, int steps, bool hangs, double limit) {
    int ready[2];
    if (::pipe(ready) != 0) ADD_FAILURE() << "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        int argc = 1;
        char name[] = "quit-child";
        char* argv[] = {name, nullptr};
        QCoreApplication application(argc, argv);
        QuitSignals quitSignals;
        QObject::connect(&application, &QCoreApplication::aboutToQuit, [steps, hangs] {
            for (int step = 0; step < steps; ++step) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                QuitSignals::stepDone();
            }
            while (hangs) std::this_thread::sleep_for(std::chrono::seconds(1));
        });
        [[maybe_unused]] const ssize_t written = ::write(ready[1], "r", 1);
        std::_Exit(QCoreApplication::exec() == 0 ? 0 : 1);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!started) ADD_FAILURE() << "the child did not start";
    // The child is in its event loop once it has written: give the loop a moment to start.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto sent = Clock::now();
    ::kill(child, sig);

    QuitRun run;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &run.status, WNOHANG)) == 0 &&
           Clock::now() - sent < std::chrono::duration<double>(limit))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    run.seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &run.status, 0);
        ADD_FAILURE() << "the quit did not end in " << limit << " s";
    }
    return run;
}

// A quit that hangs after two steps is ended by the fallback with SIGTERM, which the sound-server
// guard answers, some 5 seconds after its last step, whichever signal asked it to quit (SIGHUP
// here).
// Cost: 16 s
TEST(QuitSignals, AQuitThatHangsIsEndedByTheFallbackAfterItsLastStep) {
    const int steps = 2;
    const QuitRun run = runQuit(SIGHUP, steps, true, steps + QuitSignals::fallbackSeconds + 10.0);
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGTERM) << "status " << run.status;
    EXPECT_GT(run.seconds, steps + QuitSignals::fallbackSeconds - 0.5) << "not before the orderly quit had its time";
    EXPECT_LT(run.seconds, steps + QuitSignals::fallbackSeconds + 3.0);
}

// A quit that takes longer than the fallback's time in all, but finishes a step every second, is
// not cut short: it ends by itself with status 0.
TEST(QuitSignals, AQuitThatKeepsFinishingStepsIsNotCutShort) {
    const int steps = QuitSignals::fallbackSeconds + 1;
    const QuitRun run = runQuit(SIGTERM, steps, false, steps + QuitSignals::fallbackSeconds + 10.0);
    ASSERT_TRUE(WIFEXITED(run.status)) << "status " << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_GT(run.seconds, QuitSignals::fallbackSeconds) << "the quit outlasted the fallback's time";
}

}  // namespace
}  // namespace tessaphone::app
