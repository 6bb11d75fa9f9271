/*
 * Checks the equaliser response curve: responseDB sums the ten bands' responses at one frequency,
 * frequencyAt maps a horizontal position onto a logarithmic 20 Hz to 20 kHz axis, and points
 * combines the two into a list of screen points. A point's y is measured down from the top of a
 * frame of the given height, with zero dB at half the height. The tests pin the peaking and shelf
 * gains at each band's own frequency and the ±0.05 dB limit below which a band adds nothing. They
 * also fix how many points a width yields.
 */
#include "ResponseCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/EQBand.h"
#include "dsp/EQPreset.h"

using namespace tessaphone::app;
using tessaphone::dsp::kEQFrequencies;

namespace {

// Builds ten gains that are all flat except one, so a test sees that band's contribution alone.
std::vector<float> oneBand(int band, float gain) {
    std::vector<float> gains(10, 0.0f);
    gains[static_cast<std::size_t>(band)] = gain;
    return gains;
}

}  // namespace

TEST(ResponseCurve, FlatEqualiserLiesOnTheZeroLine) {
    // Gains within ±0.05 dB count as flat and add nothing.
    const std::vector<float> gains{0, 0.05f, -0.05f, 0.04f, 0, 0, -0.01f, 0, 0, 0.05f};
    // Width 250 yields 251 points, x = 0 to 250. With height 40 the zero line is y = 20.
    const auto points = ResponseCurve::points(250, 40, gains);
    ASSERT_EQ(points.size(), 251u);
    // Exact equality holds because bands within the limit are skipped entirely rather than adding
    // a tiny response.
    for (const CurvePoint& p : points) EXPECT_EQ(p.y, 20.0) << "x " << p.x;
}

TEST(ResponseCurve, PeakingBandReachesItsGainAtItsOwnFrequency) {
    // Bands 1 to 8 reach their full gain at their centre frequency, within 0.01 dB, for cuts as
    // well as boosts.
    for (int band = 1; band <= 8; ++band) {
        for (float gain : {12.0f, 6.0f, 0.5f, -3.0f, -12.0f}) {
            const double frequency = kEQFrequencies[static_cast<std::size_t>(band)];
            EXPECT_NEAR(ResponseCurve::responseDB(frequency, oneBand(band, gain)), gain, 0.01)
                << "band " << band << " gain " << gain;
        }
    }
}

TEST(ResponseCurve, ShelfBandReachesHalfItsGainAtItsOwnFrequency) {
    // Bands 0 and 9 give half their gain at their own frequency: a 12 dB band reads 6 dB there.
    for (int band : {0, 9}) {
        for (float gain : {12.0f, 4.0f, -8.0f}) {
            const double frequency = kEQFrequencies[static_cast<std::size_t>(band)];
            EXPECT_NEAR(ResponseCurve::responseDB(frequency, oneBand(band, gain)), gain / 2, 0.01)
                << "band " << band << " gain " << gain;
        }
    }
}

TEST(ResponseCurve, BandsAddUpAndMayLeaveTheFrame) {
    std::vector<float> gains(10, 0.0f);
    // Four neighbouring +12 dB bands overlap, so the sum passes 12 dB, the level that reaches the
    // top edge: with height 40, y = 20 − (40/24)·12 = 0.
    for (int band = 3; band <= 6; ++band) gains[static_cast<std::size_t>(band)] = 12;
    const auto points = ResponseCurve::points(300, 40, gains);
    // Starting at infinity lets the first point set the minimum. A smaller y lies higher in the
    // frame.
    double top = std::numeric_limits<double>::infinity();
    for (const CurvePoint& p : points) top = std::min(top, p.y);
    EXPECT_LT(top, 0.0);  // above the top edge, not clamped

    // Each point is y = h/2 − (h/24)·total of the bands at its frequency.
    const CurvePoint& p = points[150];
    // Point 150 of width 300 sits at the geometric middle of the axis, about 632 Hz.
    const double total = ResponseCurve::responseDB(ResponseCurve::frequencyAt(150, 300), gains);
    EXPECT_DOUBLE_EQ(p.y, 20 - (40.0 / 24) * total);
}

TEST(ResponseCurve, BandAtExactlyTheLimitIsLeftOut) {
    // A gain of exactly ±0.05 dB is dropped and gives exactly 0. Just past it, 0.0501 dB
    // contributes more than 0.04 dB in the matching direction.
    EXPECT_EQ(ResponseCurve::responseDB(1000, oneBand(5, 0.05f)), 0.0);
    EXPECT_EQ(ResponseCurve::responseDB(1000, oneBand(5, -0.05f)), 0.0);
    EXPECT_GT(ResponseCurve::responseDB(1000, oneBand(5, 0.0501f)), 0.04);
    EXPECT_LT(ResponseCurve::responseDB(1000, oneBand(5, -0.0501f)), -0.04);
}

TEST(ResponseCurve, OnePointPerWholeUnitOfWidthFrom20HzTo20kHz) {
    const auto gains = tessaphone::dsp::EQPreset::rock().gains;
    struct Case {
        double width;
        std::size_t count;
    };
    // The count is the whole part of the width plus one: 200.7 gives 201 points at x = 0 to 200,
    // and 0.5 gives a single point at x = 0.
    for (const Case& c : {Case{200.7, 201}, Case{1, 2}, Case{0.5, 1}, Case{299, 300}}) {
        const auto points = ResponseCurve::points(c.width, 40, gains);
        ASSERT_EQ(points.size(), c.count) << c.width;
        for (std::size_t i = 0; i < points.size(); ++i) EXPECT_EQ(points[i].x, static_cast<double>(i));
    }
    // The axis is 20·1000^(x/width): 20 Hz at 0, 20 kHz at the full width and 20·√1000 ≈ 632 Hz
    // halfway.
    EXPECT_DOUBLE_EQ(ResponseCurve::frequencyAt(0, 300), 20);
    EXPECT_NEAR(ResponseCurve::frequencyAt(300, 300), 20000, 1e-9);
    EXPECT_NEAR(ResponseCurve::frequencyAt(150, 300), 20 * std::sqrt(1000.0), 1e-9);
}

TEST(ResponseCurve, NoWidthNoCurve) {
    const auto gains = tessaphone::dsp::EQPreset::rock().gains;
    // Zero, negative and NaN widths all give an empty list, unlike width 0.5, which still gets one
    // point.
    EXPECT_TRUE(ResponseCurve::points(0, 40, gains).empty());
    EXPECT_TRUE(ResponseCurve::points(-5, 40, gains).empty());
    EXPECT_TRUE(ResponseCurve::points(std::numeric_limits<double>::quiet_NaN(), 40, gains).empty());
}
