/*
 * Checks logging and clock helpers. Log formats printf-style messages into records handed to a
 * global sink. ScopedLogCapture installs a capturing sink and puts the previous one back when it
 * ends. The TESSAPHONE_DEBUG variable decides whether debug lines are wanted, and the stderr sink
 * writes "[level] category: message" lines. The default output is made once per process at the
 * first line, so its test runs in child processes. Clock's ISO 8601 stamps must carry the local
 * offset.
 */
#include "platform/Clock.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include <unistd.h>

using namespace tessaphone::platform;

TEST(Log, FormatsPrintfStyleIntoTheCapturingSink) {
    ScopedLogCapture capture;
    Log log("tapManager");
    // Each record holds the shared subsystem, the category given to Log, the level and the
    // formatted message.
    log.error("Failed to create audio capture: OSStatus %d", -50);
    // Passing the text through "%s" keeps multi-byte characters and the trailing newline
    // unchanged.
    log.debug("%s", "line with emoji 🎧\n");
    auto records = capture.sink().records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].subsystem, "com.quillmere.tessaphone");
    EXPECT_EQ(records[0].category, "tapManager");
    EXPECT_EQ(records[0].level, LogLevel::error);
    EXPECT_EQ(records[0].message, "Failed to create audio capture: OSStatus -50");
    EXPECT_EQ(records[1].level, LogLevel::debug);
    EXPECT_EQ(records[1].message, "line with emoji 🎧\n");
    EXPECT_TRUE(capture.sink().contains("OSStatus -50"));
}

TEST(Log, ScopedCaptureRestoresThePreviousSink) {
    // The capture replaces the global sink only for its lifetime; the earlier sink comes back when
    // the scope closes.
    auto before = Log::sink();
    {
        ScopedLogCapture capture;
        EXPECT_NE(Log::sink(), before);
    }
    EXPECT_EQ(Log::sink(), before);
}

TEST(Clock, Iso8601CarriesTheLocalOffset) {
    std::string stamp = Clock::iso8601(std::chrono::system_clock::now());
    // Whole seconds, followed by either Z or a signed hours:minutes offset.
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))"))) << stamp;
}

// A start of the program is quiet: debug lines reach stderr only when TESSAPHONE_DEBUG asks.
TEST(Log, DebugLinesAreWantedOnlyWhenTheEnvironmentAsks) {
    struct Case {
        const char* value;  // null: unset
        bool wanted;
    };
    const char* before = std::getenv("TESSAPHONE_DEBUG");
    // setenv may overwrite the string getenv returned, so the old value is copied before the loop
    // and restored afterwards for later tests.
    const std::string saved = before ? before : "";
    // Unset, empty and "0" leave debug lines off; the other values here, "yes" included, turn them
    // on.
    for (const Case& c : {Case{nullptr, false}, Case{"", false}, Case{"0", false}, Case{"1", true}, Case{"yes", true}}) {
        c.value ? setenv("TESSAPHONE_DEBUG", c.value, 1) : unsetenv("TESSAPHONE_DEBUG");
        EXPECT_EQ(debugLinesWanted(), c.wanted) << (c.value ? c.value : "(unset)");
    }
    before ? setenv("TESSAPHONE_DEBUG", saved.c_str(), 1) : unsetenv("TESSAPHONE_DEBUG");
}

TEST(Log, TheStderrSinkDropsDebugLinesUnlessAsked) {
    for (bool debugLines : {false, true}) {
        StderrLogSink sink(debugLines);
        ::testing::internal::CaptureStderr();
        sink.write({Log::subsystem, "tapManager", LogLevel::debug, "tap details", "tap details"});
        sink.write({Log::subsystem, "tapManager", LogLevel::info, "tap made", "tap made"});
        sink.write({Log::subsystem, "tapManager", LogLevel::error, "tap failed", "tap failed"});
        const std::string written = ::testing::internal::GetCapturedStderr();
        // Info and error lines always pass; the debug line comes first, and only when the sink was
        // built with debugLines true.
        const std::string quiet = "[info] tapManager: tap made\n[error] tapManager: tap failed\n";
        EXPECT_EQ(written, debugLines ? "[debug] tapManager: tap details\n" + quiet : quiet);
    }
}

// In a fresh process (the default output is made once, at the first line): sets TESSAPHONE_DEBUG
// to `wanted` (unset when null), writes a debug and an info line through the default output and
// exits 0 when what reached stderr is as expected: the debug line only when asked, the info line
// always (unless the lines go to the journal).
namespace {

// _Exit ends the child at once with the verdict as its exit code, without running destructors or
// exit handlers.
[[noreturn]] void writeThroughTheDefaultOutput(const char* wanted, bool debugExpected) {
    wanted ? setenv("TESSAPHONE_DEBUG", wanted, 1) : unsetenv("TESSAPHONE_DEBUG");
    char path[] = "/tmp/log-test-XXXXXX";
    // mkstemp makes a unique file, and dup2 points stderr at it, so whatever the default output
    // writes can be read back.
    const int file = mkstemp(path);
    dup2(file, STDERR_FILENO);
    Log log("appSetup");
    log.debug("a detail for developers");
    log.info("a line for everyone");
    std::ifstream written(path);
    const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    unlink(path);
    // When the journal is available nothing is expected on stderr, so both flags must then be
    // false.
    const bool toStderr = !JournalLogSink::available();
    const bool debugShown = text.find("[debug] appSetup: a detail for developers") != std::string::npos;
    const bool infoShown = text.find("[info] appSetup: a line for everyone") != std::string::npos;
    std::_Exit(debugShown == (debugExpected && toStderr) && infoShown == toStderr ? 0 : 1);
}

}  // namespace

TEST(LogDeathTest, TheDefaultOutputLeavesDebugLinesOutUnlessAsked) {
    // The threadsafe style runs each child by re-executing the test binary, so no default output
    // made earlier in this process carries over and each child makes its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern accepts any stderr text; only the exit code decides.
    EXPECT_EXIT(writeThroughTheDefaultOutput(nullptr, false), ::testing::ExitedWithCode(0), "") << "unset";
    EXPECT_EXIT(writeThroughTheDefaultOutput("0", false), ::testing::ExitedWithCode(0), "") << "0";
    EXPECT_EXIT(writeThroughTheDefaultOutput("1", true), ::testing::ExitedWithCode(0), "") << "1";
}
