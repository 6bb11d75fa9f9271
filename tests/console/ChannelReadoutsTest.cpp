/*
 * Table-driven checks of the readouts functions that turn a volume, pan balance, meter level,
 * master level, CPU load or count into text, mostly with a colour name and an opacity packed as a
 * Readout. Each loop streams its input after the assertion, so a failing row names its own value.
 */
#include "console/ChannelReadouts.h"

#include "ui/Format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tessaphone::app {
namespace {

using namespace readouts;

TEST(ChannelReadouts, StripVolumeTextColourAndSliderTint) {
    struct Case {
        float volume;
        Readout expected;
        bool boosted;
    };
    // Volume reads as 20·log10 of the gain: 0.005 gives −46.02 and reads "-46.0 dB", 1.2 gives
    // +1.58 and reads "+1.6 dB". Gain 1.0 is not boosted while 1.2 is, and both zero and 2.0 take
    // systemRed.
    const Case cases[] = {
        {0.0f, {"-∞ dB", "systemRed", 0.5}, false},     {0.005f, {"-46.0 dB", "primary", 0.7}, false},
        {1.0f, {"+0.0 dB", "primary", 0.7}, false},     {1.2f, {"+1.6 dB", "systemOrange", 1.0}, true},
        {1.5f, {"+3.5 dB", "systemOrange", 1.0}, true}, {2.0f, {"+6.0 dB", "systemRed", 1.0}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stripVolume(c.volume), c.expected) << c.volume;
        EXPECT_EQ(volumeBoosted(c.volume), c.boosted) << c.volume;
    }
}

TEST(ChannelReadouts, PanTextsAndLitSides) {
    struct Case {
        float balance;
        const char* strip;
        const char* header;
        bool leftLit;
        bool rightLit;
    };
    // The figure is the balance times 50. Centre is judged on the balance itself: 0.049 reads
    // "Center" although 0.049 × 50 = 2.45, while 0.05 already reads "R 2". The right side lights
    // only past 0.3.
    const Case cases[] = {
        {-1.0f, "L 50", "Pan: L50", true, false},      {-0.5f, "L 25", "Pan: L25", true, false},
        {0.0f, "Center", "Pan: Center", false, false}, {0.049f, "Center", "Pan: Center", false, false},
        {0.05f, "R 2", "Pan: R2", false, false},       {0.3f, "R 15", "Pan: R15", false, false},
        {0.31f, "R 15", "Pan: R15", false, true},      {1.0f, "R 50", "Pan: R50", false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pan(c.balance, " "), c.strip) << c.balance;
        EXPECT_EQ(headerPan(c.balance), c.header) << c.balance;
        EXPECT_EQ(panLeftLit(c.balance), c.leftLit) << c.balance;
        EXPECT_EQ(panRightLit(c.balance), c.rightLit) << c.balance;
    }
}

TEST(ChannelReadouts, HeaderVolume) {
    EXPECT_EQ(headerVolume(1.0f), "Volume: +0.0 dB");
    EXPECT_EQ(headerVolume(0.0f), "Volume: -∞ dB");
    EXPECT_EQ(headerVolume(0.5f), "Volume: -6.0 dB");
    EXPECT_EQ(headerVolume(2.0f), "Volume: +6.0 dB");
}

TEST(ChannelReadouts, MeterReadOutTextAndColourDecideSeparately) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        float level;
        bool muted;
        Readout expected;
    };
    // Meter text is whole dB without a plus sign: 0.95 is −0.45 dB and reads "-0 dB". 0.001 is
    // exactly −60 dB and still reads as a number, while 0.0009 reads "-∞ dB". In these rows −6 dB
    // stays secondary and −4 dB takes the accent.
    const Case cases[] = {
        {0.95f, false, {"-0 dB", "systemRed", 1.0}},
        {0.5f, false, {"-6 dB", "secondary", 0.55}},
        {0.6f, false, {"-4 dB", "accent", 1.0}},
        {0.001f, false, {"-60 dB", "secondary", 0.55}},
        {0.0009f, false, {"-∞ dB", "secondary", 0.55}},
        {2.0f, false, {"6 dB", "systemRed", 1.0}},
        {0.8f, true, {"MUTE", "systemRed", 0.65}},
        // A reading that is not a number counts as silence.
        {nan, false, {"-∞ dB", "secondary", 0.55}},
        {infinity, false, {"-∞ dB", "secondary", 0.55}},
    };
    for (const Case& c : cases) EXPECT_EQ(meterLevel(c.level, c.muted), c.expected) << c.level;
}

// The read-out is made again only when its key changes: across the whole range of peaks, the key
// decides the read-out (two peaks with one key read out alike) and the text is what "%.0f dB"
// makes of the single-precision level, halves and the sign of a rounded zero included.
TEST(ChannelReadouts, MeterReadOutKeyChangesExactlyWhenTheReadOutDoes) {
    // The odd half-dB points (−60.5, −59.5, …) are where "%.0f" moves to the next whole number, so
    // each point and its float neighbours on both sides probe every switch. The 0.07 % sweep
    // covers the levels in between.
    std::vector<float> levels = {0.001f, 0.5f, 0.9f, 1.0f, 2.0f};
    for (float db = -60.5f; db <= 6.5f; db += 0.5f) {
        const float level = std::pow(10.0f, db / 20.0f);
        levels.insert(levels.end(), {level, std::nextafter(level, 0.0f), std::nextafter(level, 4.0f)});
    }
    for (float level = 0.0009f; level < 1.2f; level *= 1.0007f) levels.push_back(level);
    MeterLevelKey previousKey = meterLevelKey(0.0f, false);
    Readout previous = meterLevel(0.0f, false);
    for (float level : levels) {
        const MeterLevelKey key = meterLevelKey(level, false);
        const Readout readout = meterLevel(key);
        // Below 0.001, which is −60 dB, the text is "-∞ dB" rather than a printf number.
        if (level >= 0.001f) {
            EXPECT_EQ(readout.text, Format::printf(QStringLiteral("%.0f dB"), 20.0f * std::log10(level))) << level;
        }
        EXPECT_EQ(readout, meterLevel(level, false)) << level;
        EXPECT_EQ(key == previousKey, readout == previous) << level;
        previousKey = key;
        previous = readout;
    }
    EXPECT_EQ(meterLevelKey(0.3f, true), meterLevelKey(0.9f, true)) << "muted: one read-out whatever the level";
}

TEST(ChannelReadouts, MasterLevelRoundsTheSinglePrecisionProduct) {
    // Below 0.005 the master level reads "-∞ dB". 0.125 gives exactly 12.5 % and reads "12%", so a
    // half is not rounded up.
    EXPECT_EQ(masterLevel(0.0049f), "-∞ dB");
    EXPECT_EQ(masterLevel(0.005f), "0%");
    EXPECT_EQ(masterLevel(0.125f), "12%");
    EXPECT_EQ(masterLevel(0.335f), "34%");
    EXPECT_EQ(masterLevel(1.0f), "100%");
}

TEST(ChannelReadouts, CpuMemoryAndCounts) {
    struct CpuCase {
        double cpu;
        Readout text;
        Readout bar;
        double barWidth;  // of a 200 wide track
    };
    // Green holds up to 20 %, orange up to 50 %, and red lies above. The bar is the load's share
    // of the track (20 % of 200 is 40), but it is 2 at zero load and only as wide as the track at
    // 150 %.
    const CpuCase cpuCases[] = {
        {0, {"0.0%", "systemGreen", 1.0}, {"", "systemGreen", 0.6}, 2},
        {20, {"20.0%", "systemGreen", 1.0}, {"", "systemGreen", 0.6}, 40},
        {20.1, {"20.1%", "systemOrange", 1.0}, {"", "systemOrange", 0.7}, 40.2},
        {50, {"50.0%", "systemOrange", 1.0}, {"", "systemOrange", 0.7}, 100},
        {50.1, {"50.1%", "systemRed", 1.0}, {"", "systemRed", 0.7}, 100.2},
        {150, {"150.0%", "systemRed", 1.0}, {"", "systemRed", 0.7}, 200},
    };
    for (const CpuCase& c : cpuCases) {
        EXPECT_EQ(cpuUsage(c.cpu), c.text) << c.cpu;
        EXPECT_EQ(cpuBar(c.cpu), c.bar) << c.cpu;
        EXPECT_DOUBLE_EQ(cpuBarWidth(c.cpu, 200), c.barWidth) << c.cpu;
    }
    // Memory turns to GB with one decimal only above 1024 MB. channelCount keeps "Channels" for a
    // single channel, while recordingChannels uses the singular.
    EXPECT_EQ(memory(0), "0 MB");
    EXPECT_EQ(memory(1024), "1024 MB");
    EXPECT_EQ(memory(1536), "1.5 GB");
    EXPECT_EQ(channelCount(0), "0 Channels");
    EXPECT_EQ(channelCount(1), "1 Channels");
    EXPECT_EQ(recordingBadge(2), "2 REC");
    EXPECT_EQ(recordingChannels(1), "Recording 1 channel");
    EXPECT_EQ(recordingChannels(2), "Recording 2 channels");
}

TEST(ChannelReadouts, RecordingTimes) {
    // Seconds are truncated, so 59.9 reads 0:59, and minutes do not roll into hours: 3725 s reads
    // 62:05.
    EXPECT_EQ(Format::duration(0), "0:00");
    EXPECT_EQ(Format::duration(59.9), "0:59");
    EXPECT_EQ(Format::duration(65), "1:05");
    EXPECT_EQ(Format::duration(3725), "62:05");
}

}  // namespace
}  // namespace tessaphone::app
