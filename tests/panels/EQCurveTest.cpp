/*
 * Checks the equaliser curve helpers. Frequency and decibel values map to pixels on a chart with
 * log frequency and linear gain. Per-band gains sum into a response that is clamped to the chart.
 * Very small gains neither bend the curve nor mark their handle. A drag height, a key step or an
 * outside value each become a gain held to ±12 dB. Every test shares one ten-band layout, chart
 * limits of 20 Hz to 20 kHz and ±14 dB, and a 400 by 136 drawing area.
 */
#include "console/panels/EQCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessaphone::app::eqcurve {
namespace {

const std::vector<double> kFrequencies{31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
// Low and high frequency, then lowest and highest gain in dB, as the mapping test shows: +14 dB
// lands on y 0 and -14 dB on the bottom edge.
const Axes kAxes{20, 20000, -14, 14};
constexpr double kWidth = 400;
constexpr double kHeight = 136;

// Ten zero gains with only `band` set, so a response shows that single band's contribution; `band`
// must lie in 0..9 because the indexing is unchecked.
std::vector<float> oneBand(int band, float gain) {
    std::vector<float> gains(10, 0.0f);
    gains[static_cast<std::size_t>(band)] = gain;
    return gains;
}

// Half the width of a bump at half its height, in octaves, measured on the curve.
double halfWidthOctaves(int band) {
    const auto gains = oneBand(band, 12);
    const double centre = kFrequencies[static_cast<std::size_t>(band)];
    // Walks up from the centre in 0.001-octave steps until the 12 dB bump falls to 6 dB, so the
    // answer is good to about one step, within the 0.002 tolerance the tests allow.
    double octaves = 0;
    while (response(centre * std::pow(2.0, octaves), gains, kFrequencies, kAxes) > 6) octaves += 0.001;
    return octaves;
}

TEST(EQCurve, AxesMapEndsAndCentre) {
    EXPECT_DOUBLE_EQ(xOf(20, kWidth, kAxes), 0);
    EXPECT_NEAR(xOf(20000, kWidth, kAxes), kWidth, 1e-9);
    // The geometric mean of the two ends, about 632 Hz, lands on the middle, which shows x is
    // linear in log frequency.
    EXPECT_NEAR(xOf(std::sqrt(20.0 * 20000.0), kWidth, kAxes), kWidth / 2, 1e-9);
    EXPECT_DOUBLE_EQ(yOf(14, kHeight, kAxes), 0);
    EXPECT_DOUBLE_EQ(yOf(-14, kHeight, kAxes), kHeight);
    EXPECT_DOUBLE_EQ(yOf(0, kHeight, kAxes), kHeight / 2);
}

TEST(EQCurve, FlatPresetLiesOnTheZeroLineWithNeutralHandles) {
    // Gains of at most 0.01 dB in size are below the curve threshold, so every point sits on the
    // zero line at y 68; the same gains also count as neutral for their handles.
    const std::vector<float> flat{0.005f, -0.01f, 0, 0, 0, 0, 0, 0, 0.01f, 0};
    for (const QPointF& point : curvePoints(flat, kFrequencies, 200, kAxes, kWidth, kHeight))
        EXPECT_DOUBLE_EQ(point.y(), kHeight / 2);
    for (float gain : flat) EXPECT_TRUE(handleNeutral(gain));
}

TEST(EQCurve, OuterBandsSpreadWiderThanInnerOnes) {
    // A Gaussian of width w falls to half at w × sqrt(2 ln 2) octaves.
    const double factor = std::sqrt(2 * std::log(2.0));
    // Band width is 1/0.7 octave, about 1.43, for the outer bands and 2/3 octave for inner ones;
    // multiplied by the factor of about 1.177, the half-height points sit near 1.68 and 0.785
    // octaves from the centre.
    EXPECT_NEAR(halfWidthOctaves(0), (1 / 0.7) * factor, 0.002);
    EXPECT_NEAR(halfWidthOctaves(9), (1 / 0.7) * factor, 0.002);
    EXPECT_NEAR(halfWidthOctaves(5), (2.0 / 3.0) * factor, 0.002);
    // A lone band's Gaussian peaks at exactly its gain at its own centre frequency.
    EXPECT_NEAR(response(31, oneBand(0, 12), kFrequencies, kAxes), 12, 1e-9);
    EXPECT_NEAR(response(1000, oneBand(5, 12), kFrequencies, kAxes), 12, 1e-9);
}

TEST(EQCurve, GainThresholdsOfCurveAndHandle) {
    struct Case {
        float gain;
        bool addsToCurve;
        bool neutral;
    };
    // The curve ignores gains up to 0.01 dB but takes 0.03, while the handle stays neutral up to
    // 0.05 and not from 0.06 in either direction, so the handle's threshold is the wider one.
    const Case cases[] = {
        {0.005f, false, true}, {0.01f, false, true}, {0.03f, true, true},
        {0.05f, true, true},   {0.06f, true, false}, {-0.06f, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(response(1000, oneBand(5, c.gain), kFrequencies, kAxes) != 0, c.addsToCurve) << c.gain;
        EXPECT_EQ(handleNeutral(c.gain), c.neutral) << c.gain;
    }
}

TEST(EQCurve, ResponseIsClampedToTheAxes) {
    const std::vector<float> loud(10, 12.0f);
    // Ten overlapping +12 dB bumps would sum above 14 dB; the response stops at the chart's top
    // edge, and at its bottom edge for cuts.
    EXPECT_DOUBLE_EQ(response(1000, loud, kFrequencies, kAxes), 14);
    const std::vector<float> quiet(10, -12.0f);
    EXPECT_DOUBLE_EQ(response(1000, quiet, kFrequencies, kAxes), -14);
}

TEST(EQCurve, DragGainFollowsHeightWithinTwelve) {
    struct Case {
        double y;
        float gain;
    };
    // Height maps linearly onto the ±14 dB chart and is then held to ±12. A quarter of 136 is 34,
    // and 14 − 34/136 × 28 gives 7. y 0 would give 14 but yields 12, and points outside the area
    // clamp the same way.
    const Case cases[] = {
        {-50, 12}, {0, 12}, {kHeight / 2, 0}, {kHeight, -12}, {kHeight + 80, -12}, {kHeight / 4, 7}, {kHeight * 3 / 4, -7},
    };
    for (const Case& c : cases) {
        const auto gain = dragGain(c.y, kHeight, kAxes);
        ASSERT_TRUE(gain.has_value()) << c.y;
        EXPECT_FLOAT_EQ(*gain, c.gain) << c.y;
    }
}

TEST(EQCurve, DragInAnAreaWithoutHeightReportsNothing) {
    // A zero or negative area height, or a NaN position, gives an empty optional, so callers must
    // check before using the gain.
    EXPECT_FALSE(dragGain(10, 0, kAxes).has_value());
    EXPECT_FALSE(dragGain(10, -5, kAxes).has_value());
    EXPECT_FALSE(dragGain(std::numeric_limits<double>::quiet_NaN(), kHeight, kAxes).has_value());
}

TEST(EQCurve, KeyStepsGoToTheNextHalfDecibelMarkWithinTwelve) {
    struct Case {
        double gain;
        int steps;
        float expected;
    };
    // Each step moves to the next half-decibel mark strictly beyond the value, in the step's
    // direction. 3.27 goes to 3.5 or 3.0, and a value already on 3.5 goes to 4.0 or 3.0. Values a
    // hair off a mark, like 3.50001 and 2.99999, end on 4.0 and 2.5. Several steps add up, so 0 by
    // 3 gives 1.5. Results stop at ±12, and NaN is treated as 0.
    const Case cases[] = {
        {0, 1, 0.5f},     {0, -1, -0.5f},    {3.27, 1, 3.5f},    {3.27, -1, 3.0f},   {3.5, 1, 4.0f},
        {3.5, -1, 3.0f},  {-3.27, 1, -3.0f}, {-3.27, -1, -3.5f}, {3.50001, 1, 4.0f}, {2.99999, -1, 2.5f},
        {11.8, 1, 12.0f}, {12, 1, 12.0f},    {-12, -1, -12.0f},  {0, 3, 1.5f},       {std::nan(""), 1, 0.5f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(steppedGain(c.gain, c.steps), c.expected) << c.gain << " " << c.steps;
}

TEST(EQCurve, AGainSetFromOutsideStaysWithinTwelve) {
    // Finite values pass through or are clamped to ±12; NaN and infinity give no value at all.
    EXPECT_FLOAT_EQ(*settableGain(5.25), 5.25f);
    EXPECT_FLOAT_EQ(*settableGain(40), 12.0f);
    EXPECT_FLOAT_EQ(*settableGain(-40), -12.0f);
    EXPECT_FALSE(settableGain(std::numeric_limits<double>::quiet_NaN()).has_value());
    EXPECT_FALSE(settableGain(std::numeric_limits<double>::infinity()).has_value());
}

TEST(EQCurve, AtLeastOneSegmentWhateverTheCount) {
    // A point count of zero, below zero or one still yields one segment: two finite points at the
    // two edges. Otherwise the curve has count plus one points, 201 for 200, even with no gains.
    for (int numPoints : {0, -3, 1}) {
        const auto points = curvePoints(oneBand(5, 6), kFrequencies, numPoints, kAxes, kWidth, kHeight);
        ASSERT_EQ(points.size(), 2u) << numPoints;
        EXPECT_DOUBLE_EQ(points.front().x(), 0);
        EXPECT_DOUBLE_EQ(points.back().x(), kWidth);
        for (const QPointF& point : points) EXPECT_TRUE(std::isfinite(point.y()));
    }
    EXPECT_EQ(curvePoints({}, kFrequencies, 200, kAxes, kWidth, kHeight).size(), 201u);
}

TEST(EQCurve, MoreGainsThanFrequenciesUseOnlyTheBandsWithAFrequency) {
    // The third gain has no centre frequency and is dropped; with the 1000 Hz band at 0, the
    // response at 10 kHz is exactly 0.
    const std::vector<double> two{100, 1000};
    const std::vector<float> gains{0, 0, 12};
    EXPECT_DOUBLE_EQ(response(10000, gains, two, kAxes), 0);
}

TEST(EQCurve, LevelLabels) {
    // Zero and positive levels carry an explicit plus sign, including "+0".
    EXPECT_EQ(levelLabel(-12), "-12");
    EXPECT_EQ(levelLabel(-6), "-6");
    EXPECT_EQ(levelLabel(0), "+0");
    EXPECT_EQ(levelLabel(6), "+6");
    EXPECT_EQ(levelLabel(12), "+12");
}

}  // namespace
}  // namespace tessaphone::app::eqcurve
