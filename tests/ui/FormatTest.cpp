/*
 * Checks the read-out formatters of Format while the process runs in a German locale: printf with
 * one numeric conversion, percent truncation, minute-and-second durations and gain in decibels. A
 * global gtest environment switches the locale before the tests and restores "C" after them. Every
 * expected string therefore uses a point as the decimal separator whatever the locale says. Each
 * test walks a table of cases and tags any failure with its format or value.
 */
#include "ui/Format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tessaphone::app {
namespace {

// Every test here runs with the process in a German locale, as a user's desktop may set it:
// a comma as decimal separator and a point for grouping. The read-outs must not follow it.
class GermanLocale : public ::testing::Environment {
public:
    void SetUp() override {
        // setlocale returns null when the locale is not installed. The fallback points LOCPATH at
        // the locale directory the build made and tries once more.
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
            // Without a German locale on the system, the one the build compiled.
            ::setenv("LOCPATH", TESSAPHONE_LOCALE_DIR, 1);
            ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "no German locale";
        }
        // If the locale had not really taken effect, the separator would still be a point and
        // every test would pass without proving anything.
        ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

// This runs at namespace scope so the environment is registered before the tests start, and gtest
// takes ownership of it.
const auto* const germanLocale = ::testing::AddGlobalTestEnvironment(new GermanLocale);

TEST(Format, PrintfFormsInTheCLocale) {
    struct Case {
        const char* format;
        double value;
        const char* expected;
    };
    // Halves go to the even neighbour: 49.5 and 50.5 both give 50, and the exact 3.25 gives 3.2.
    // Integer conversions cut toward zero (3.9 gives 3, -2.7 gives -2), and a negative zero keeps
    // its sign.
    const Case cases[] = {
        {"%+.1f dB", 3.25, "+3.2 dB"},
        {"%+.1f dB", -0.04, "-0.0 dB"},
        {"%.1f dB", -0.0, "-0.0 dB"},
        {"%.0f%%", 49.5, "50%"},
        {"%.0f%%", 50.5, "50%"},
        {"%.1f%%", 12.34, "12.3%"},
        {"%.0f:1", 4.0, "4:1"},
        {"%.0f to 1", 20.0, "20 to 1"},
        {"%+.0f", -0.3, "-0"},
        {"%+.0f", 12.0, "+12"},
        {"%.2f GB", 1234567.891, "1234567.89 GB"},
        {"%lld", 1234567.0, "1234567"},
        {"%lld Channels", 3.9, "3 Channels"},
        {"%lld", -2.7, "-2"},
        {"%d", 7.0, "7"},
        {"%02d", 5.0, "05"},
        {"%.1f MB", 1536.0 / 1024.0, "1.5 MB"},
    };
    for (const Case& c : cases) EXPECT_EQ(Format::printf(c.format, c.value).toStdString(), c.expected) << c.format;
}

// A format with no conversion, two conversions, a non-numeric or %n conversion, or a bare % gives
// an empty string.
TEST(Format, FormatsWithoutExactlyOneConversionGiveNothing) {
    EXPECT_TRUE(Format::printf("no number", 1).isEmpty());
    EXPECT_TRUE(Format::printf("%f %f", 1).isEmpty());
    EXPECT_TRUE(Format::printf("%s", 1).isEmpty());
    EXPECT_TRUE(Format::printf("%n", 1).isEmpty());
    EXPECT_TRUE(Format::printf("%", 1).isEmpty());
}

TEST(Format, PercentTruncatesWithAHairOfSlack) {
    struct Case {
        double value;
        int expected;
    };
    // Truncation still gives 53 for 0.53 and its float form, even though their product with 100
    // may fall a hair short. 0.0049 gives 0, and -0.015 gives -1, so negatives are cut toward
    // zero.
    for (const Case& c : {Case{0.53, 53}, Case{static_cast<float>(0.53f), 53}, Case{0.29, 29}, Case{0.999, 99},
                          Case{1.0, 100}, Case{2.0, 200}, Case{0.0, 0}, Case{0.0049, 0}, Case{-0.015, -1}})
        EXPECT_EQ(Format::percent(c.value), c.expected) << c.value;
}

TEST(Format, DurationsInMinutesAndSeconds) {
    struct Case {
        double seconds;
        const char* expected;
    };
    // Fractions of a second are dropped (75.9 gives 1:15) and minutes are not folded into hours
    // (3725.2 gives 62:05). NaN shows as 0:00.
    for (const Case& c : {Case{0, "0:00"}, Case{75.9, "1:15"}, Case{59.999, "0:59"}, Case{3600, "60:00"},
                          Case{3725.2, "62:05"}, Case{std::numeric_limits<double>::quiet_NaN(), "0:00"}})
        EXPECT_EQ(Format::duration(c.seconds).toStdString(), c.expected) << c.seconds;
}

TEST(Format, GainReadOut) {
    struct Case {
        double gain;
        const char* expected;
    };
    // Gain shows as 20·log10(g) with one decimal: 2 gives +6.0 and 0.5 gives -6.0. Values below
    // the threshold show as -∞, and 0.9999 (about -0.0009 dB) shows as -0.0.
    const Case cases[] = {
        {1.0, "+0.0 dB"},
        {2.0, "+6.0 dB"},
        {0.5, "-6.0 dB"},
        {0.0, "-∞ dB"},
        {0.0049, "-∞ dB"},
        // The stored single-precision 0.005 is not below 0.005.
        {static_cast<float>(0.005f), "-46.0 dB"},
        {0.9999, "-0.0 dB"},
    };
    for (const Case& c : cases) EXPECT_EQ(Format::gain(c.gain).toStdString(), c.expected) << c.gain;
}

}  // namespace
}  // namespace tessaphone::app
