#include "platform/Clock.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <regex>

using namespace tessaphone::platform;

TEST(Log, FormatsPrintfStyleIntoTheCapturingSink) {
    ScopedLogCapture capture;
    Log log("tapManager");
    log.error("Failed to create audio capture: OSStatus %d", -50);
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
    auto before = Log::sink();
    {
        ScopedLogCapture capture;
        EXPECT_NE(Log::sink(), before);
    }
    EXPECT_EQ(Log::sink(), before);
}

TEST(Clock, Iso8601CarriesTheLocalOffset) {
    std::string stamp = Clock::iso8601(std::chrono::system_clock::now());
    EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))"))) << stamp;
}
