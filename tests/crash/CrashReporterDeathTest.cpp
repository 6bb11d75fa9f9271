// Each test here lets a child process crash for real and reads what it left behind. Nothing in
// this program installs the reporter in its own process, so the parent keeps its default handlers
// and its marker descriptor stays closed.
#include "crash/CrashReporter.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/CrashTestSupport.h"

namespace tessaphone::crash {
namespace {

namespace fs = std::filesystem;
using testing::FixedClock;
using testing::januaryFifth;
using testing::permissionBits;
using testing::readFile;
using testing::ScratchFolder;
using testing::writeFile;

// Runs `body` in a forked child and returns its wait status. A child that survives exits with 0.
int runInChild(const std::function<void()>& body) {
    // Stdio buffers are flushed before the fork, or text buffered in the parent could be written a
    // second time by a child that leaves through std::exit.
    std::fflush(nullptr);
    pid_t child = ::fork();
    // The child ends with _exit(0) if the body returns, skipping exit handlers and the parent's
    // copied buffers.
    if (child == 0) {
        // Sets both the soft and the hard core size limit to zero.
        rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);  // no core files from the crashes we cause
        // Keep the runtime's last words out of the test output.
        if (FILE* quiet = std::freopen("/dev/null", "w", stderr); !quiet) ::_exit(4);
        // Stderr now goes to /dev/null, so runtime messages such as the terminate text stay out of
        // the test log.
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // This is the raw wait status. Decode it with killedBy, not by comparing it to a signal
    // number.
    return status;
}

// Gives 0 for a child that exited normally, and otherwise the signal that ended it. For example, a
// null write gives 11 (SIGSEGV).
int killedBy(int status) { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }

[[gnu::noinline]] void writeThroughNull() {
    // Volatile on both levels, or the optimiser drops a store it knows to be undefined.
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}

// Read through volatile in every frame, so the compiler cannot treat the recursion as
// unconditional and drop it.
volatile bool stopRecursing = false;

// Calls itself until the stack runs out; the frame is used after the call, so it stays a call.
[[gnu::noinline]] int recurseWithoutEnd(int depth) {
    // A 1 KiB volatile array in each frame makes every call use real stack, so the limit is
    // reached after a bounded number of calls.
    volatile char frame[1024];
    frame[depth % sizeof frame] = static_cast<char>(depth);
    if (stopRecursing) return 0;
    // Adding a value from this frame after the call returns keeps it from becoming a tail call,
    // which could otherwise run without using stack.
    return recurseWithoutEnd(depth + 1) + frame[depth % sizeof frame];
}

[[gnu::noinline]] void throwUncaught() { throw std::runtime_error("tap table corrupt"); }

// On a thread of its own, so that nothing (the test framework included) can catch it.
void throwOnThread(const std::function<void()>& thrower) { std::thread(thrower).join(); }

// The names are sorted so that comparisons with expected vectors do not depend on directory order.
// Only the crash-*.log names that the reporter counts are kept.
std::vector<std::string> crashFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with("crash-") && name.ends_with(".log")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class CrashReporterDeathTest : public ::testing::Test {
protected:
    // A fixed clock at januaryFifth makes dated report names come out as
    // crash-2026-01-05T10-20-30Z.log.
    CrashReporter::Options options() const {
        return testing::crashOptions(folder.path(), std::make_shared<FixedClock>(januaryFifth()), "TestOS 1");
    }
    std::string crashPath(const std::string& name) const { return folder.path() + "/crashes/" + name; }

    ScratchFolder folder;
};

TEST_F(CrashReporterDeathTest, SegmentationFaultLeavesOneMarkerLine) {
    int status = runInChild([&] {
        CrashReporter reporter(options());
        reporter.install();
        writeThroughNull();
    });
    EXPECT_EQ(killedBy(status), SIGSEGV) << "the default action still ends the process";
    // The marker holds only the signal number in decimal; SIGSEGV is 11 on Linux.
    EXPECT_EQ(readFile(crashPath("crash-marker.log")), "CRASH:SIG:11\n");
    EXPECT_EQ(crashFilesIn(folder.path() + "/crashes"), std::vector<std::string>{"crash-marker.log"});

    // A reporter built later in the parent, without install, reads the child's marker as one
    // unsent report.
    CrashReporter next(options());
    EXPECT_EQ(next.unsentReportCount(), 1);
    auto email = next.composeReportEmail();
    ASSERT_TRUE(email);
    EXPECT_NE(email->body.find("\nReports: 1\n\n--- crash-marker.log ---\nCRASH:SIG:11\n\n"), std::string::npos);
}

TEST_F(CrashReporterDeathTest, AStackOverflowLeavesTheMarkerLine) {
    int status = runInChild([&] {
        CrashReporter reporter(options());
        reporter.install();
        // The recursion's result is passed to std::exit so its value is used; the call never
        // returns.
        std::exit(recurseWithoutEnd(0));
    });
    EXPECT_EQ(killedBy(status), SIGSEGV);
    EXPECT_EQ(readFile(crashPath("crash-marker.log")), "CRASH:SIG:11\n");
}

TEST_F(CrashReporterDeathTest, EveryFatalSignalIsRecordedAndEndsTheProcess) {
    for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGTRAP}) {
        SCOPED_TRACE(signal);
        // The marker is emptied before each round, so a line left from the previous signal cannot
        // satisfy this round's check.
        writeFile(crashPath("crash-marker.log"), "");
        int status = runInChild([&] {
            CrashReporter reporter(options());
            reporter.install();
            ::raise(signal);
        });
        // Each signal must still end the child with that same signal, which shows that the handler
        // hands over to the default action.
        EXPECT_EQ(killedBy(status), signal);
        EXPECT_EQ(readFile(crashPath("crash-marker.log")), "CRASH:SIG:" + std::to_string(signal) + "\n");
    }
}

TEST_F(CrashReporterDeathTest, SignalNumbersAreWrittenInDecimal) {
    // The handler itself, called directly, for numbers no real signal has; SIGTERM ends the child after.
    for (auto [number, line] : {std::pair{0, "CRASH:SIG:0\n"}, std::pair{-7, "CRASH:SIG:-7\n"},
                                std::pair{2147483647, "CRASH:SIG:2147483647\n"}}) {
        writeFile(crashPath("crash-marker.log"), "");
        runInChild([&] {
            CrashReporter reporter(options());
            reporter.install();
            ::signal(SIGTERM, SIG_DFL);
            // Called directly, the handler writes the marker and returns, since no real signal is
            // pending. That is why SIGTERM is raised afterwards to end the child.
            CrashReporter::handleSignal(number);
            ::raise(SIGTERM);
        });
        EXPECT_EQ(readFile(crashPath("crash-marker.log")), line);
    }
}

// Without install, handleSignal writes no marker, yet the child still dies of SIGSEGV.
TEST_F(CrashReporterDeathTest, SignalBeforeInstallWritesNothing) {
    int status = runInChild([&] {
        CrashReporter reporter(options());
        CrashReporter::handleSignal(SIGSEGV);
    });
    EXPECT_EQ(killedBy(status), SIGSEGV);
    EXPECT_FALSE(fs::exists(crashPath("crash-marker.log")));
}

TEST_F(CrashReporterDeathTest, UncaughtExceptionLeavesAReportAndTheAbortLine) {
    int status = runInChild([&] {
        CrashReporter reporter(options());
        reporter.install();
        // The uncaught throw reaches the terminate handler, which writes a dated report and lets
        // the abort be recorded as 6 in the marker.
        throwOnThread(throwUncaught);
    });
    EXPECT_EQ(killedBy(status), SIGABRT) << "the runtime still ends the process as it would";
    EXPECT_EQ(crashFilesIn(folder.path() + "/crashes"),
              (std::vector<std::string>{"crash-2026-01-05T10-20-30Z.log", "crash-marker.log"}));
    EXPECT_EQ(readFile(crashPath("crash-marker.log")), "CRASH:SIG:6\n");

    const std::string reportPath = crashPath("crash-2026-01-05T10-20-30Z.log");
    EXPECT_EQ(permissionBits(reportPath), 0600u);
    std::string report = readFile(reportPath);
    const std::string rule = report.substr(0, report.find('\n'));
    // U+2550 takes three bytes in UTF-8, so 51 characters make 153 bytes.
    EXPECT_EQ(rule.size(), 51u * 3) << "51 box-drawing characters";
    EXPECT_TRUE(report.starts_with(rule + "\nTessaphone Crash Report\n" + rule +
                                   "\nTimestamp: 2026-01-05T10:20:30Z\nApp Version: 1.2 (34)\nOS: TestOS 1\n"
                                   "Type: EXCEPTION\nReason: std::runtime_error: tap table corrupt\n\nCall Stack:\n  0: "))
        << report;
    // A fourth numbered frame shows that more than the throwing function's own frame was captured.
    EXPECT_NE(report.find("\n  3: "), std::string::npos) << "the call stack of the throw is listed";
    EXPECT_TRUE(report.ends_with("\n\n" + rule + "\n"));

    // The activity log holds the launch line from install, then a crash line that embeds the whole
    // report text.
    EXPECT_EQ(readFile(folder.path() + "/activity.log"),
              "[2026-01-05T10:20:30Z] \U0001F7E2 Tessaphone launched \u2014 crash reporter installed\n"
              "[2026-01-05T10:20:30Z] \U0001F534 CRASH: " +
                  report + "\n");
}

TEST_F(CrashReporterDeathTest, ExceptionWithoutMessageHasUnknownReason) {
    int status = runInChild([&] {
        CrashReporter reporter(options());
        reporter.install();
        // A thrown int has no message, so its reason is the type name followed by "unknown".
        throwOnThread([] { throw 42; });
    });
    EXPECT_EQ(killedBy(status), SIGABRT);
    std::string report = readFile(crashPath("crash-2026-01-05T10-20-30Z.log"));
    EXPECT_NE(report.find("\nReason: int: unknown\n"), std::string::npos) << report;
}

// The marker from an earlier run must go to sent/ when the report is sent, and the new crash must
// then write a fresh 0600 marker in its place.
TEST_F(CrashReporterDeathTest, AfterSendingTheNextCrashLandsInAFreshMarker) {
    fs::create_directories(folder.path() + "/crashes");
    writeFile(crashPath("crash-marker.log"), "CRASH:SIG:7\n");  // left by an earlier run
    int status = runInChild([&] {
        CrashReporter reporter(options());
        reporter.install();
        // An opener that returns true counts as sent. Exit code 3 would show that sending failed,
        // and then the later checks would fail.
        if (!reporter.sendReport([](const QUrl&) { return true; })) ::_exit(3);
        writeThroughNull();
    });
    EXPECT_EQ(killedBy(status), SIGSEGV);
    EXPECT_EQ(readFile(crashPath("sent/crash-marker.log")), "CRASH:SIG:7\n") << "the sent marker is left alone";
    EXPECT_EQ(readFile(crashPath("crash-marker.log")), "CRASH:SIG:11\n");
    EXPECT_EQ(permissionBits(crashPath("crash-marker.log")), 0600u);
    // A fresh reporter finds the new marker, so the crash is offered again.
    EXPECT_TRUE(CrashReporter(options()).hasUnsentReports()) << "the new crash is offered at the next start";
}

}  // namespace
}  // namespace tessaphone::crash
