/*
 * Advances the meter's displayed level once per frame by one-pole smoothing toward the clamped
 * peak, with separate rise and fall time constants. The frame gap is clamped so that stalls or
 * repeated timestamps cannot jump the level or stop it.
 */
#include "LevelMeterBallistics.h"

#include <algorithm>
#include <cmath>

namespace tessaphone::app {

double LevelMeterBallistics::target(double peak, bool isMuted) {
    if (isMuted || !(peak > 0)) return 0;  // also catches NaN
    return std::min(peak, 1.0);
}

double LevelMeterBallistics::tick(double now, double peak, bool isMuted) {
    // The first tick after startAtNextFrame backdates the start by one frame, so that tick's dt is
    // 1/60 s whatever the previous frame time was.
    if (startsAtNextFrame_) start(now - kFrameInterval);
    const double dt = std::clamp(now - lastFrameTime_, kMinStep, kMaxStep);
    lastFrameTime_ = now;
    const double goal = target(peak, isMuted);
    const double timeConstant = smoothLevel_ < goal ? kRiseTime : kFallTime;
    // Per frame at 60 Hz, a rise covers 1 − e^(−0.0167/0.012) ≈ 75% of the gap to the goal, and a
    // fall covers 1 − e^(−0.0167/0.18) ≈ 9%.
    smoothLevel_ += (1 - std::exp(-dt / timeConstant)) * (goal - smoothLevel_);
    if (smoothLevel_ < kSnapToZero) smoothLevel_ = 0;
    return smoothLevel_;
}

bool meterShowsFill(double smoothLevel, bool isMuted) { return smoothLevel > 0.005 && !isMuted; }

RowTint meterTipTint(double smoothLevel) {
    if (smoothLevel > 0.85) return RowTint::red;
    if (smoothLevel > 0.6) return RowTint::boostAmber;
    return RowTint::green;
}

}  // namespace tessaphone::app
