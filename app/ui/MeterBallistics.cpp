/*
 * Moves shown meter levels toward their targets by one exponential step rule. The strip `tick`
 * feeds `approach` a time step clamped to 0…0.1 s and raw levels scaled by fullScale. It then
 * works out the peak hold and the idle count from the smoothed values. The popover meter keeps its
 * own frame clock.
 */
#include "MeterBallistics.h"

#include <algorithm>
#include <cmath>

namespace tessaphone::app {

namespace meter {

double approach(double shown, double target, Ballistics ballistics, double step) {
    const double tau = shown < target ? ballistics.rise : ballistics.fall;
    if (tau <= 0) return target;
    // Rising from 0 to 1 with τ 0.012 and a step of 0.012 s covers 1 − e^−1 of the gap, giving
    // about 0.63.
    return shown + (1 - std::exp(-step / tau)) * (target - shown);
}

// Solves e^(−1/τ) = kept for τ; kept 0.5 gives τ ≈ 1.44 steps.
double stepsKeeping(double kept) { return -1 / std::log(kept); }

namespace {

constexpr Ballistics kRms{0.12, 0.12};
constexpr Ballistics kHoldDecay{0.6, 0.6};
constexpr double kHold = 1.2;
constexpr double kIdleFloor = 0.003;
constexpr double kMaxStep = 0.1;

double stripTarget(float raw, bool muted) {
    // Raw 0.6 shows as 0.6 / 1.2 = 0.5; NaN, infinities, zero or less, and mute all show as 0.
    if (muted || !std::isfinite(raw) || raw <= 0) return 0;
    return static_cast<double>(std::min(raw, fullScale) / fullScale);
}

double settle(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }

}  // namespace

void restart(MeterState& state, double now) {
    state.lastFrameTime = now;
    state.hasLastFrame = true;
}

bool tick(MeterState& state, double now, float peak, float rms, bool muted) {
    if (!state.hasLastFrame) {
        // A first tick only starts the clock and reports no change.
        restart(state, now);
        return false;
    }
    const double dt = now - state.lastFrameTime;
    state.lastFrameTime = now;
    const double d = std::isfinite(dt) ? std::clamp(dt, 0.0, kMaxStep) : 0.0;

    const double before[] = {state.smoothLevel, state.smoothRms, state.peakLevel};
    const double t = stripTarget(peak, muted);

    state.smoothLevel = settle(approach(state.smoothLevel, t, levelBar, d));
    state.smoothRms = settle(approach(state.smoothRms, stripTarget(rms, muted), kRms, d));

    // The hold line jumps up at once and restarts its 1.2 s hold; only after that does it decay
    // toward the wide bar.
    if (state.peakLevel < t) {
        state.peakLevel = t;
        state.peakHoldTime = now;
    } else if (now - state.peakHoldTime > kHold) {
        state.peakLevel = approach(state.peakLevel, state.smoothLevel, kHoldDecay, d);
        if (state.peakLevel < 0.005) state.peakLevel = 0;
    }
    state.peakLevel = settle(state.peakLevel);

    const bool idle = state.smoothLevel < kIdleFloor && state.smoothRms < kIdleFloor && state.peakLevel < kIdleFloor;
    if (idle) {
        if (state.idleFrames < (1 << 30)) ++state.idleFrames;
    } else {
        state.idleFrames = 0;
    }
    return state.smoothLevel != before[0] || state.smoothRms != before[1] || state.peakLevel != before[2];
}

}  // namespace meter

double LevelMeterBallistics::target(double peak, bool isMuted) {
    if (isMuted || !(peak > 0)) return 0;  // also catches NaN
    return std::min(peak, 1.0);
}

double LevelMeterBallistics::tick(double now, double peak, bool isMuted) {
    // Backdating by one frame makes this frame's step exactly frameInterval.
    if (startsAtNextFrame_) start(now - meter::frameInterval);
    const double dt = std::clamp(now - lastFrameTime_, kMinStep, kMaxStep);
    lastFrameTime_ = now;
    smoothLevel_ = meter::approach(smoothLevel_, target(peak, isMuted), meter::levelBar, dt);
    if (smoothLevel_ < kSnapToZero) smoothLevel_ = 0;
    return smoothLevel_;
}

}  // namespace tessaphone::app
