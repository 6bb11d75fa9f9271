/*
 * Checks the meter ballistics: the shared exponential approach, the console strip meter's
 * MeterState as driven by meter::tick, and the popover row meter LevelMeterBallistics. A value
 * moves toward its target by 1 − e^(−step/τ), where τ is the rise constant when rising and the
 * fall constant when falling. Expected values come straight from that formula at 60 frames a
 * second. The Meter helper keeps its own clock and advances it on each tick. Other cases cover
 * step clamping, non-finite levels, muting, the peak hold line and the idle slow-down.
 */
#include "ui/MeterBallistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessaphone::app {
namespace {

// One frame at 60 Hz. With the 0.012 s rise constant it rises 1 − e^(−1.389) ≈ 0.75 of the way.
constexpr double kFrame = 1.0 / 60.0;

TEST(MeterApproach, MovesItsShareOfTheWayByDirection) {
    struct Case {
        const char* what;
        double shown;
        double target;
        meter::Ballistics ballistics;
        double step;
        double expected;
    };
    // Ballistics are written {rise, fall}. Falling from 1 toward 0 for one frame keeps
    // e^(−0.0167/0.18) ≈ 0.912. With stepsKeeping(0.8) as the fall constant, a step of 1 keeps
    // exactly 0.8 of the distance.
    const Case cases[] = {
        {"rising takes the rise constant", 0.0, 1.0, {0.012, 0.18}, kFrame, 1 - std::exp(-kFrame / 0.012)},
        {"falling takes the fall constant", 1.0, 0.0, {0.012, 0.18}, kFrame, std::exp(-kFrame / 0.18)},
        {"at the target it stays", 0.4, 0.4, {0.012, 0.18}, kFrame, 0.4},
        {"a rise constant of 0 jumps", 0.2, 0.7, {0, 0.18}, kFrame, 0.7},
        {"a step of 0 moves nothing", 0.2, 0.7, {0.012, 0.18}, 0, 0.2},
        {"steps counted in frames", 1.0, 0.0, {0, meter::stepsKeeping(0.8)}, 1, 0.8},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(meter::approach(c.shown, c.target, c.ballistics, c.step), c.expected, 1e-12) << c.what;
    }
}

TEST(MeterApproach, TwoHalfStepsMakeOneWholeStep) {
    // The rule depends on the time that passed, not on how often it is asked.
    const meter::Ballistics b = meter::levelBar;
    // e^(−0.02/τ)·e^(−0.02/τ) = e^(−0.04/τ), so splitting a step does not change where the value
    // ends up.
    const double once = meter::approach(0.9, 0.1, b, 0.04);
    const double twice = meter::approach(meter::approach(0.9, 0.1, b, 0.02), 0.1, b, 0.02);
    EXPECT_NEAR(once, twice, 1e-12);
}

// ---- The console strip meter

// A meter that has been shown at time 0 and ticks at the fast pace.
struct Meter {
    MeterState state;
    double now = 0;

    // Restarting at time 0 lets the first tick make a real step instead of only starting the
    // clock.
    Meter() { meter::restart(state, 0); }
    // By default a tick has no RMS, is not muted and lasts one frame.
    bool tick(float peak, float rms = 0, bool muted = false, double step = kFrame) {
        now += step;
        return meter::tick(state, now, peak, rms, muted);
    }
};

TEST(StripMeterBallistics, FirstTickRisesThreeQuartersOfTheWay) {
    Meter m;
    // A peak of 1.2 is full scale, so the hold line reads 1.0. The RMS rises with its own 0.12 s
    // constant: 1 − e^(−0.139) ≈ 0.13.
    m.tick(1.2f, 1.2f);
    EXPECT_NEAR(m.state.smoothLevel, 1 - std::exp(-kFrame / 0.012), 1e-9);
    EXPECT_NEAR(m.state.smoothLevel, 0.75, 0.01);
    EXPECT_NEAR(m.state.smoothRms, 1 - std::exp(-kFrame / 0.12), 1e-9);
    EXPECT_DOUBLE_EQ(m.state.peakLevel, 1.0);
}

TEST(StripMeterBallistics, SteadyLevelsSettleAtTheirShareOfFullScale) {
    Meter m;
    for (int i = 0; i < 200; ++i) m.tick(1.0f, 0.5f);
    // 200 frames is about 3.3 s, hundreds of rise constants. The level settles at 1.0/1.2 ≈ 0.833
    // and the RMS at 0.5/1.2.
    EXPECT_NEAR(m.state.smoothLevel, 1.0 / 1.2, 1e-6);
    EXPECT_NEAR(m.state.smoothRms, 0.5 / 1.2, 1e-6);
}

TEST(StripMeterBallistics, FallsSlowlyAndTheHoldLineWaitsThenSinks) {
    Meter m;
    for (int i = 0; i < 200; ++i) m.tick(1.2f, 1.2f);
    const double held = m.state.peakLevel;
    const double level = m.state.smoothLevel;
    const double rms = m.state.smoothRms;
    // A zero peak drops both targets to zero. The RMS falls with the same 0.12 s constant it rises
    // with.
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
    // The bar's level after that same tick is the target here, so within a tick the bar moves
    // first and the hold line follows it.
    const double expected = before + (1 - std::exp(-kFrame / 0.6)) * (m.state.smoothLevel - before);
    EXPECT_NEAR(m.state.peakLevel, expected, 1e-9);
}

TEST(StripMeterBallistics, SlowsAfterThirtyIdleTicksAndSpeedsUpAtTheFirstSignal) {
    Meter m;
    // idleTicksBeforeSlow − 1 idle ticks leave the meter at the fast pace, and the next one
    // switches it to slow.
    for (int i = 1; i < MeterState::idleTicksBeforeSlow; ++i) m.tick(0);
    EXPECT_FALSE(m.state.slow());
    m.tick(0);
    EXPECT_TRUE(m.state.slow());
    // A long 0.1 s idle tick keeps the meter slow.
    m.tick(0, 0, false, 0.1);
    EXPECT_TRUE(m.state.slow());
    // The first signal makes tick report a change, returns the meter to the fast pace and clears
    // the idle count.
    EXPECT_TRUE(m.tick(0.5f, 0, false, 0.1));
    EXPECT_FALSE(m.state.slow());
    EXPECT_EQ(m.state.idleFrames, 0);
}

TEST(StripMeterBallistics, MutedTargetsAreZero) {
    Meter m;
    for (int i = 0; i < 60; ++i) m.tick(1.0f, 1.0f);
    const double level = m.state.smoothLevel;
    // Muting zeroes the target even at full peak, so the level starts to fall.
    m.tick(1.0f, 1.0f, true);
    EXPECT_LT(m.state.smoothLevel, level);
}

TEST(StripMeterBallistics, StepsAreClampedAndValuesStayFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        double step;
        float peak;
        double expectedLevel;
    };
    // Infinity counts as silence here, while the row meter's target maps it to 1.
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
        m.tick(c.peak, c.peak, false, c.step);
        EXPECT_NEAR(m.state.smoothLevel, c.expectedLevel, 1e-9) << c.what;
        // Whatever the input, all three values stay finite and within [0, 1].
        for (double value : {m.state.smoothLevel, m.state.smoothRms, m.state.peakLevel}) {
            EXPECT_TRUE(std::isfinite(value)) << c.what;
            EXPECT_GE(value, 0) << c.what;
            EXPECT_LE(value, 1) << c.what;
        }
    }
}

TEST(StripMeterBallistics, TheFirstTickOfAFreshMeterOnlyStartsTheClock) {
    MeterState state;
    // A MeterState that was never restarted takes its first tick only to record the time 12.0. It
    // reports no change, and only the next tick moves it.
    EXPECT_FALSE(meter::tick(state, 12.0, 1.0f, 1.0f, false));
    EXPECT_EQ(state.smoothLevel, 0);
    EXPECT_TRUE(meter::tick(state, 12.0 + kFrame, 1.0f, 1.0f, false));
}

// ---- The popover row meter

// A meter that has risen to full scale by `now`.
LevelMeterBallistics meterAtFullScale(double& now) {
    LevelMeterBallistics meter;
    meter.start(now);
    // 120 frames is 2 s at full peak, enough to reach 1 within 1e-9. now is taken by reference so
    // the caller carries on from the helper's last time.
    for (int i = 0; i < 120; ++i) meter.tick(now += kFrame, 1.0, false);
    return meter;
}

TEST(RowMeterBallistics, RisesToAboutThreeQuartersInOneFrame) {
    LevelMeterBallistics meter;
    meter.start(100.0);
    // For the row meter a peak of 1.0 is full scale, unlike the strip meter's 1.2.
    const double level = meter.tick(100.0 + kFrame, 1.0, false);
    EXPECT_NEAR(level, 1 - std::exp(-kFrame / 0.012), 1e-12);
    EXPECT_NEAR(level, 0.75, 0.01);
}

TEST(RowMeterBallistics, FallsFromFullScaleBelowSnapInAboutOneSecond) {
    double now = 5.0;
    LevelMeterBallistics meter = meterAtFullScale(now);
    ASSERT_NEAR(meter.smoothLevel(), 1.0, 1e-9);
    int frames = 0;
    double previous = meter.smoothLevel();
    // The loop ends on the snap to zero, with a guard at 200 frames.
    while (meter.smoothLevel() > 0 && frames < 200) {
        meter.tick(now += kFrame, 0.0, false);
        ++frames;
        if (meter.smoothLevel() > 0) {
            // Until the snap, the level falls every frame and never drops below kSnapToZero.
            EXPECT_GE(meter.smoothLevel(), LevelMeterBallistics::kSnapToZero);
            EXPECT_LT(meter.smoothLevel(), previous);
        }
        previous = meter.smoothLevel();
    }
    // e^(−t/0.18) passes 0.003 at 1.046 s: the 63rd frame snaps to silence.
    EXPECT_EQ(frames, 63);
    EXPECT_EQ(meter.smoothLevel(), 0.0);
}

TEST(RowMeterBallistics, StepIsClampedToItsLimits) {
    struct Case {
        const char* name;
        double gap;
        double expected;
    };
    // Each gap is clamped into [0.001, 0.1] s: 0.1001 becomes 0.1, zero and negative gaps become
    // 0.001, and 0.02 stays as it is.
    const Case cases[] = {
        {"a long stall counts as 0.1 s", 5.0, 1 - std::exp(-0.1 / 0.012)},
        {"just above the upper limit", 0.1001, 1 - std::exp(-0.1 / 0.012)},
        {"a zero gap counts as 0.001 s", 0.0, 1 - std::exp(-0.001 / 0.012)},
        {"a clock step back counts as 0.001 s", -3.0, 1 - std::exp(-0.001 / 0.012)},
        {"a normal frame is taken as it is", 0.02, 1 - std::exp(-0.02 / 0.012)},
    };
    for (const Case& c : cases) {
        LevelMeterBallistics meter;
        meter.start(50.0);
        EXPECT_NEAR(meter.tick(50.0 + c.gap, 1.0, false), c.expected, 1e-9) << c.name;
    }
}

TEST(RowMeterBallistics, TargetIsLimitedToZeroToOne) {
    struct Case {
        double peak;
        bool muted;
        double expected;
    };
    // The target is clamped to [0, 1]: NaN and negatives give 0, infinity and 3 give 1, and muting
    // gives 0.
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), false, 0}, {-0.5, false, 0},  {0.0, false, 0}, {3.0, false, 1},
        {std::numeric_limits<double>::infinity(), false, 1},  {0.4, false, 0.4}, {0.9, true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LevelMeterBallistics::target(c.peak, c.muted), c.expected) << c.peak << " muted " << c.muted;
    }
    LevelMeterBallistics meter;
    meter.start(0);
    EXPECT_EQ(meter.tick(kFrame, std::numeric_limits<double>::quiet_NaN(), false), 0.0);
    // After the NaN tick the level is still 0. A peak of 7 clamps to 1, so one frame rises to
    // about 0.75.
    EXPECT_NEAR(meter.tick(2 * kFrame, 7.0, false), 1 - std::exp(-kFrame / 0.012), 1e-12);
}

TEST(RowMeterBallistics, MutedMeterFallsSlowlyWhateverThePeak) {
    double now = 0;
    LevelMeterBallistics meter = meterAtFullScale(now);
    // A muted meter falls with the 0.18 s constant, so from 1 one frame leaves e^(−0.0926) ≈
    // 0.912.
    EXPECT_NEAR(meter.tick(now += kFrame, 1.0, true), std::exp(-kFrame / 0.18), 1e-9);
}

TEST(RowMeterBallistics, StartWithoutATimeCountsTheFirstFrameAsOneInterval) {
    LevelMeterBallistics meter;
    meter.startAtNextFrame();
    // However long ago the clock's last reading was, the first frame is one 1/60 s step.
    EXPECT_NEAR(meter.tick(5000.0, 1.0, false), 1 - std::exp(-kFrame / 0.012), 1e-9);
    // The second tick uses the real 0.05 s gap, so the distance left is the first frame's share
    // times e^(−0.05/0.012).
    EXPECT_NEAR(meter.tick(5000.0 + 0.05, 1.0, false), 1 - std::exp(-kFrame / 0.012) * std::exp(-0.05 / 0.012), 1e-9);
}

}  // namespace
}  // namespace tessaphone::app
