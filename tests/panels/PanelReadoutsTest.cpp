/*
 * Checks the text, tone name and opacity that panel readouts show for band gains, the gate
 * threshold, stereo width and crossfeed, and normalization gain. Also checks the name given to the
 * equaliser preset that a gain set matches. The PrintTo overload lets gtest print a failing
 * Readout as its three fields.
 */
#include "console/panels/PanelReadouts.h"

#include "dsp/EQPreset.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tessaphone::app::panels {

// Writes text and tone as std::string and opacity as a number, inside braces, for EXPECT_EQ
// failure messages on Readout.
void PrintTo(const Readout& readout, std::ostream* out) {
    *out << '{' << readout.text.toStdString() << ", " << readout.tone.toStdString() << ", " << readout.opacity << '}';
}

namespace {

TEST(PanelReadouts, BandGainTextAndColour) {
    struct Case {
        float gain;
        Readout expected;
    };
    // Tone and text are decided separately. Gains under +0.5 dB stay neutral (secondary, 0.2),
    // even a negative one like -0.3, which reads "-0 dB". From +0.5 they turn accent at 0.75, and
    // from -0.5 down systemBlue at 0.6. Text rounds to whole decibels, so 1.5 shows +2.
    const Case cases[] = {
        {0.0f, {"+0 dB", "secondary", 0.2}},   {-0.3f, {"-0 dB", "secondary", 0.2}},
        {0.49f, {"+0 dB", "secondary", 0.2}},  {0.5f, {"+0 dB", "accent", 0.75}},
        {1.5f, {"+2 dB", "accent", 0.75}},     {3.0f, {"+3 dB", "accent", 0.75}},
        {-0.5f, {"-0 dB", "systemBlue", 0.6}}, {-12.0f, {"-12 dB", "systemBlue", 0.6}},
    };
    for (const Case& c : cases) EXPECT_EQ(bandGain(c.gain), c.expected) << c.gain;
}

TEST(PanelReadouts, GateThresholdRoundsOnlyTheText) {
    EXPECT_EQ(gateThreshold(-60.0f), "-60 dB");
    // -59.6 rounds to the nearest whole decibel, so it reads the same as -60.
    EXPECT_EQ(gateThreshold(-59.6f), "-60 dB");
    EXPECT_EQ(gateThreshold(-80.0f), "-80 dB");
    EXPECT_EQ(gateThreshold(-20.0f), "-20 dB");
}

TEST(PanelReadouts, StereoWidthAndCrossfeed) {
    struct Case {
        float value;
        const char* width;
        const char* crossfeed;
    };
    // Width reads Mono below 0.05, but crossfeed reads Off only below 0.01, so 0.02 and 0.049 give
    // Mono width with 2% and 5% crossfeed. Both round to whole percent and are not capped at 100.
    const Case cases[] = {
        {0.0f, "Mono", "Off"},  {0.0099f, "Mono", "Off"}, {0.02f, "Mono", "2%"},
        {0.049f, "Mono", "5%"}, {0.05f, "5%", "5%"},      {0.3f, "30%", "30%"},
        {0.5f, "50%", "50%"},   {1.0f, "100%", "100%"},   {2.5f, "250%", "250%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stereoWidth(c.value), c.width) << c.value;
        EXPECT_EQ(crossfeed(c.value), c.crossfeed) << c.value;
    }
}

TEST(PanelReadouts, NormalizationGainGreenNearZeroElseOrange) {
    EXPECT_EQ(normalizationGain(0.0f), (Readout{"+0.0 dB", "systemGreen", 0.7}));
    // The tone uses the unrounded gain: 0.49 prints as +0.5 yet stays green, while a true 0.5
    // turns orange, and so does -3.2.
    EXPECT_EQ(normalizationGain(0.49f), (Readout{"+0.5 dB", "systemGreen", 0.7}));
    EXPECT_EQ(normalizationGain(-3.2f), (Readout{"-3.2 dB", "systemOrange", 0.7}));
    EXPECT_EQ(normalizationGain(0.5f), (Readout{"+0.5 dB", "systemOrange", 0.7}));
}

TEST(PanelReadouts, EqualiserPresetLabel) {
    // Empty gains and gains all at 0.04 count as Flat, but 0.05 in one band already reads Custom.
    // A named preset needs a close match: adding 0.001 dB to one band of Rock gives Custom.
    EXPECT_EQ(eqPresetLabel({}), "Flat");
    EXPECT_EQ(eqPresetLabel(std::vector<float>(10, 0.04f)), "Flat");
    EXPECT_EQ(eqPresetLabel(dsp::EQPreset::rock().gains), "Rock");
    EXPECT_EQ(eqPresetLabel(dsp::EQPreset::bassBoost().gains), "Bass Boost");
    std::vector<float> nearlyRock = dsp::EQPreset::rock().gains;
    nearlyRock[3] += 0.001f;
    EXPECT_EQ(eqPresetLabel(nearlyRock), "Custom");
    EXPECT_EQ(eqPresetLabel({0, 0, 0, 0, 0.05f}), "Custom");
}

}  // namespace
}  // namespace tessaphone::app::panels
