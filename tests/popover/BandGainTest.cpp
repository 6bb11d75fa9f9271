/*
 * Checks the pure mapping for one equaliser band column. A vertical drag position becomes a gain
 * between +12 and -12 dB in half-dB steps, and the gain then chooses the knob colour, the active
 * glow, the zero readout, the knob height and the fill bar. The drag cases derive gain as (1 -
 * y/height - 0.5) × 24 before quantising.
 */
#include "BandGain.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tessaphone::app;

TEST(BandGain, DragPositionToGain) {
    struct Case {
        const char* name;
        double y;
        double height;
        float gain;
    };
    // The top edge is +12 and the bottom edge is -12, and positions beyond either edge clamp to
    // them. For example, y = 20 in 80 gives r = 0.75, so (0.75 - 0.5) × 24 = +6 dB.
    const Case cases[] = {
        {"above the top", -30, 80, 12},
        {"at the top", 0, 80, 12},
        {"below the bottom", 95, 80, -12},
        {"at the bottom", 80, 80, -12},
        {"the middle", 40, 80, 0},
        {"a quarter from the top", 20, 80, 6},
        {"r 0.51 is 0.24 dB: rounds to 0", 49, 100, 0},
        {"r 0.52 is 0.48 dB: rounds to +0.5", 48, 100, 0.5f},
        {"r 0.49 is -0.24 dB: rounds to 0", 51, 100, 0},
        {"three quarters from the top", 60, 80, -6},
    };
    for (const Case& c : cases) {
        const auto gain = gainForDrag(c.y, c.height);
        ASSERT_TRUE(gain.has_value()) << c.name;
        EXPECT_EQ(*gain, c.gain) << c.name;
    }
}

// A height that is zero, negative or NaN gives no gain at all, not a clamped one. This covers 0 in
// 0, which would otherwise be 0/0.
TEST(BandGain, DragInAColumnWithoutHeightSendsNothing) {
    EXPECT_FALSE(gainForDrag(10, 0).has_value());
    EXPECT_FALSE(gainForDrag(0, 0).has_value());
    EXPECT_FALSE(gainForDrag(10, -4).has_value());
    EXPECT_FALSE(gainForDrag(10, std::numeric_limits<double>::quiet_NaN()).has_value());
}

TEST(BandGain, QuantisesHalvesAwayFromZero) {
    struct Case {
        double gain;
        float expected;
    };
    // Quantising doubles the gain and rounds halves away from zero, so ±0.25 becomes ±0.5 and 0.24
    // becomes 0. Results clamp to ±12, so 13 gives 12.
    const Case cases[] = {
        {-0.25, -0.5f},  {0.25, 0.5f},  {0.24, 0.0f},    {-0.24, 0.0f}, {0.75, 1.0f},
        {-11.8, -12.0f}, {13.0, 12.0f}, {-40.0, -12.0f}, {5.26, 5.5f},  {5.24, 5.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(quantiseGain(c.gain), c.expected) << c.gain;
    // A drag that lands on 2g = −0.5 exactly: y = 49 in 96 gives r = 47/96 and g = −0.25.
    EXPECT_EQ(gainForDrag(49, 96), -0.5f);
}

TEST(BandGain, ColoursAndTextsByGain) {
    struct Case {
        float gain;
        RowTint colour;
        bool active;
        bool readsZero;
        bool neutralText;
    };
    // The knob stays neutral up to 0.5 dB either way. Above that it turns amber, and below -0.5 it
    // turns blue. The band glows only past 0.05, and the readout shows a bare zero only below
    // 0.05.
    const Case cases[] = {
        {0.0f, RowTint::neutral, false, true, true},    {0.04f, RowTint::neutral, false, true, true},
        {0.05f, RowTint::neutral, false, false, true},   // "+0", neutral knob, no glow
        {-0.05f, RowTint::neutral, false, false, true},  // "-0"
        {0.0501f, RowTint::neutral, true, false, true}, {0.5f, RowTint::neutral, true, false, true},
        {-0.5f, RowTint::neutral, true, false, true},   {0.51f, RowTint::boostAmber, true, false, false},
        {-0.51f, RowTint::blue, true, false, false},    {12.0f, RowTint::boostAmber, true, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(eqGainColor(c.gain), c.colour) << c.gain;
        EXPECT_EQ(bandIsActive(c.gain), c.active) << c.gain;
        EXPECT_EQ(gainReadsZero(c.gain), c.readsZero) << c.gain;
        EXPECT_EQ(gainTextIsNeutral(c.gain), c.neutralText) << c.gain;
    }
}

TEST(BandGain, KnobHeightAndFillBar) {
    // The knob's y is (12 - gain) / 24 × height, so 0 dB sits at the middle, 40 of 80.
    EXPECT_EQ(knobY(12, 80), 0.0);
    EXPECT_EQ(knobY(0, 80), 40.0);
    EXPECT_EQ(knobY(-12, 80), 80.0);
    EXPECT_EQ(knobY(6, 80), 20.0);
    // 0.35 dB is 1.17 px from the zero mark and shows a fill; 0.25 dB at 0.83 px does not.
    EXPECT_FALSE(bandShowsFill(0.25f, 80));  // 0.83 from the zero mark
    EXPECT_TRUE(bandShowsFill(0.35f, 80));
    EXPECT_TRUE(bandShowsFill(-0.5f, 80));
}
