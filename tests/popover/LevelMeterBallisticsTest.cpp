/*
 * Checks the level meter's smoothing. A target clamped to 0..1 (zero when muted) is approached
 * exponentially each frame, with a 0.012 s time constant rising and 0.18 s falling. The frame step
 * is limited to 0.001..0.1 s, and the level snaps to zero once it falls below kSnapToZero. start
 * or startAtNextFrame must come before the first tick, because it fixes the time the first step is
 * measured from.
 */
#include "LevelMeterBallistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tessaphone::app;

namespace {

// One display frame at 60 Hz.
constexpr double kFrame = 1.0 / 60;

// A meter that has risen to full scale by `now`.
LevelMeterBallistics meterAtFullScale(double& now) {
    LevelMeterBallistics meter;
    meter.start(now);
    // 120 frames are 2 s, over 160 rise time constants, so the level ends within 1e-9 of 1.
    for (int i = 0; i < 120; ++i) meter.tick(now += kFrame, 1.0, false);
    return meter;
}

}  // namespace

TEST(LevelMeterBallistics, RisesToAboutThreeQuartersInOneFrame) {
    LevelMeterBallistics meter;
    meter.start(100.0);
    const double level = meter.tick(100.0 + kFrame, 1.0, false);
    // One 1/60 s frame from zero gives 1 - e^(-1.39) ≈ 0.751.
    EXPECT_NEAR(level, 1 - std::exp(-kFrame / 0.012), 1e-12);
    EXPECT_NEAR(level, 0.75, 0.01);
}

TEST(LevelMeterBallistics, FallsFromFullScaleBelowSnapInAboutOneSecond) {
    double now = 5.0;
    LevelMeterBallistics meter = meterAtFullScale(now);
    ASSERT_NEAR(meter.smoothLevel(), 1.0, 1e-9);
    int frames = 0;
    double previous = meter.smoothLevel();
    // The 200-frame cap stops a level that never reaches zero from looping forever.
    while (meter.smoothLevel() > 0 && frames < 200) {
        meter.tick(now += kFrame, 0.0, false);
        ++frames;
        if (meter.smoothLevel() > 0) {
            EXPECT_GE(meter.smoothLevel(), LevelMeterBallistics::kSnapToZero);
            EXPECT_LT(meter.smoothLevel(), previous);
        }
        previous = meter.smoothLevel();
    }
    // e^(−t/0.18) passes 0.003 at 1.046 s: the 63rd frame snaps to silence.
    EXPECT_EQ(frames, 63);
    EXPECT_EQ(meter.smoothLevel(), 0.0);
}

TEST(LevelMeterBallistics, StepIsClampedToItsLimits) {
    struct Case {
        const char* name;
        double gap;
        double expected;
    };
    // Gaps outside the range clamp to it. A 5 s stall or a gap of 0.1001 s steps as 0.1 s, and a
    // zero or backward gap steps as 0.001 s, so time never runs backwards and the first step is
    // never empty.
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

TEST(LevelMeterBallistics, TargetIsLimitedToZeroToOne) {
    struct Case {
        double peak;
        bool muted;
        double expected;
    };
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), false, 0},
        {-0.5, false, 0},
        {0.0, false, 0},
        {3.0, false, 1},
        {std::numeric_limits<double>::infinity(), false, 1},
        {0.4, false, 0.4},
        {0.9, true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LevelMeterBallistics::target(c.peak, c.muted), c.expected) << c.peak << " muted " << c.muted;
    }
    LevelMeterBallistics meter;
    meter.start(0);
    // A NaN peak gives a target of 0, so the level stays at zero.
    EXPECT_EQ(meter.tick(kFrame, std::numeric_limits<double>::quiet_NaN(), false), 0.0);
    // A peak of 7 clamps to 1, so the second tick is a single frame's rise from zero.
    EXPECT_NEAR(meter.tick(2 * kFrame, 7.0, false), 1 - std::exp(-kFrame / 0.012), 1e-12);
}

TEST(LevelMeterBallistics, MutedMeterFallsSlowlyWhateverThePeak) {
    double now = 0;
    LevelMeterBallistics meter = meterAtFullScale(now);
    // Muting sets the target to 0, so the level falls with the slow 0.18 s constant even though
    // the peak is still full scale.
    EXPECT_NEAR(meter.tick(now += kFrame, 1.0, true), std::exp(-kFrame / 0.18), 1e-9);
}

TEST(LevelMeterBallistics, FillAndTipFollowTheLevel) {
    // Fill shows only above 0.005, and never while muted.
    EXPECT_FALSE(meterShowsFill(0.005, false));
    EXPECT_TRUE(meterShowsFill(0.0051, false));
    EXPECT_FALSE(meterShowsFill(0.9, true));

    // The tip is green up to 0.6, amber up to 0.85 and red above that.
    EXPECT_EQ(meterTipTint(0.6), RowTint::green);
    EXPECT_EQ(meterTipTint(0.6001), RowTint::boostAmber);
    EXPECT_EQ(meterTipTint(0.85), RowTint::boostAmber);
    EXPECT_EQ(meterTipTint(0.8501), RowTint::red);
}

TEST(LevelMeterBallistics, StartWithoutATimeCountsTheFirstFrameAsOneInterval) {
    LevelMeterBallistics meter;
    meter.startAtNextFrame();
    // However long ago the clock's last reading was, the first frame is one 1/60 s step.
    EXPECT_NEAR(meter.tick(5000.0, 1.0, false), 1 - std::exp(-kFrame / 0.012), 1e-9);
    // The second tick measures its 0.05 s gap from the first tick's time. It compounds on the
    // first step: 1 - e^(-kFrame/0.012)·e^(-0.05/0.012).
    EXPECT_NEAR(meter.tick(5000.0 + 0.05, 1.0, false),
                1 - std::exp(-kFrame / 0.012) * std::exp(-0.05 / 0.012), 1e-9);
}
