/*
 * Checks the ballistics that meter::tick applies to a MeterState. Levels move toward peak and RMS,
 * taken as a share of 1.2, in exponential steps; the peak hold line waits and then sinks; silence
 * slows the ticking; and bad clocks or levels are clamped. Meter restarts at time 0 and advances
 * its clock before each tick.
 */
#include "console/MeterBallistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessaphone::app {
namespace {

// One frame at 60 ticks a second, which is the fast pace.
constexpr double kFrame = 1.0 / 60.0;

// A meter that has been shown at time 0 and ticks at the fast pace.
struct Meter {
    MeterState state;
    double now = 0;

    Meter() { meter::restart(state, 0); }
    bool tick(float peak, float rms = 0, bool muted = false, double step = kFrame) {
        now += step;
        return meter::tick(state, now, peak, rms, muted);
    }
};

TEST(MeterBallistics, FirstTickRisesThreeQuartersOfTheWay) {
    Meter m;
    m.tick(1.2f, 1.2f);
    // Rising uses a 0.012 s time constant: 1 − exp(−(1/60)/0.012) = 1 − exp(−1.39) ≈ 0.75. The
    // held peak of 1.2 is clamped to 1.0.
    EXPECT_NEAR(m.state.smoothLevel, 1 - std::exp(-kFrame / 0.012), 1e-9);
    EXPECT_NEAR(m.state.smoothLevel, 0.75, 0.01);
    EXPECT_NEAR(m.state.smoothRms, 1 - std::exp(-kFrame / 0.12), 1e-9);
    EXPECT_DOUBLE_EQ(m.state.peakLevel, 1.0);
}

TEST(MeterBallistics, SteadyLevelsSettleAtTheirShareOfFullScale) {
    Meter m;
    for (int i = 0; i < 200; ++i) m.tick(1.0f, 0.5f);
    // A steady 1.0 settles at 1/1.2 ≈ 0.833, so 1.2 is the top of the meter.
    EXPECT_NEAR(m.state.smoothLevel, 1.0 / 1.2, 1e-6);
    EXPECT_NEAR(m.state.smoothRms, 0.5 / 1.2, 1e-6);
}

TEST(MeterBallistics, FallsSlowlyAndTheHoldLineWaitsThenSinks) {
    Meter m;
    for (int i = 0; i < 200; ++i) m.tick(1.2f, 1.2f);
    const double held = m.state.peakLevel;
    const double level = m.state.smoothLevel;
    const double rms = m.state.smoothRms;
    m.tick(0);
    EXPECT_NEAR((level - m.state.smoothLevel) / level, 1 - std::exp(-kFrame / 0.18), 1e-9);  // about 8.8 %
    EXPECT_NEAR((rms - m.state.smoothRms) / rms, 1 - std::exp(-kFrame / 0.12), 1e-9);        // about 13 %
    // The hold line stays for 1.2 s after it last rose ...
    while (m.now + kFrame <= m.state.peakHoldTime + 1.2) {
        m.tick(0);
        ASSERT_DOUBLE_EQ(m.state.peakLevel, held);
    }
    // ... then sinks toward the bar by about 2.7 % of the distance a tick.
    m.tick(0);
    m.tick(0);
    const double before = m.state.peakLevel;
    m.tick(0);
    // Once the hold is over, the line moves toward the current bar with a 0.6 s time constant.
    const double expected = before + (1 - std::exp(-kFrame / 0.6)) * (m.state.smoothLevel - before);
    EXPECT_NEAR(m.state.peakLevel, expected, 1e-9);
}

TEST(MeterBallistics, SlowsAfterThirtyIdleTicksAndSpeedsUpAtTheFirstSignal) {
    Meter m;
    // idleTicksBeforeSlow − 1 silent ticks keep the fast pace, and the next silent tick switches
    // to slow. A 0.1 s step while slow does not end it; the first nonzero peak does, returns true
    // and clears the idle count.
    for (int i = 1; i < MeterState::idleTicksBeforeSlow; ++i) m.tick(0);
    EXPECT_FALSE(m.state.slow());
    m.tick(0);
    EXPECT_TRUE(m.state.slow());
    m.tick(0, 0, false, 0.1);
    EXPECT_TRUE(m.state.slow());
    EXPECT_TRUE(m.tick(0.5f, 0, false, 0.1));
    EXPECT_FALSE(m.state.slow());
    EXPECT_EQ(m.state.idleFrames, 0);
}

TEST(MeterBallistics, MutedTargetsAreZero) {
    Meter m;
    for (int i = 0; i < 60; ++i) m.tick(1.0f, 1.0f);
    const double level = m.state.smoothLevel;
    // When muted, the targets are zero, so the level falls even though the peak fed in is still
    // 1.0.
    m.tick(1.0f, 1.0f, true);
    EXPECT_LT(m.state.smoothLevel, level);
}

TEST(MeterBallistics, StepsAreClampedAndValuesStayFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        double step;
        float peak;
        double expectedLevel;
    };
    const Case cases[] = {
        // A clock that went back counts as no time: nothing moves.
        {"step back", -5.0, 1.2f, 0.0},
        // A long gap counts as 0.1 s.
        {"long gap", 30.0, 1.2f, 1 - std::exp(-0.1 / 0.012)},
        // Levels that are not numbers are silence.
        {"not a number", kFrame, nan, 0.0},
        {"infinite", kFrame, infinity, 0.0},
        {"negative", kFrame, -1.0f, 0.0},
    };
    for (const Case& c : cases) {
        Meter m;
        // Each case feeds the same bad value as both peak and RMS in one tick of a fresh meter.
        // Whatever the input, all three values must stay finite and between 0 and 1.
        m.tick(c.peak, c.peak, false, c.step);
        EXPECT_NEAR(m.state.smoothLevel, c.expectedLevel, 1e-9) << c.what;
        for (double value : {m.state.smoothLevel, m.state.smoothRms, m.state.peakLevel}) {
            EXPECT_TRUE(std::isfinite(value)) << c.what;
            EXPECT_GE(value, 0) << c.what;
            EXPECT_LE(value, 1) << c.what;
        }
    }
}

TEST(MeterBallistics, TheFirstTickOfAFreshMeterOnlyStartsTheClock) {
    MeterState state;
    // Without restart the state has no time yet, so the first tick only records 12.0 and returns
    // false. The next tick, one frame later, moves the level.
    EXPECT_FALSE(meter::tick(state, 12.0, 1.0f, 1.0f, false));
    EXPECT_EQ(state.smoothLevel, 0);
    EXPECT_TRUE(meter::tick(state, 12.0 + kFrame, 1.0f, 1.0f, false));
}

}  // namespace
}  // namespace tessaphone::app
