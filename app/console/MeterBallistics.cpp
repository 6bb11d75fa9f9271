/*
 * Advances one strip meter's levels by one frame. The bars ease toward the raw levels, the
 * peak-hold line jumps up at once and later decays, and a count of idle ticks sets the meter's
 * pace.
 */
#include "MeterBallistics.h"

#include <algorithm>
#include <cmath>

namespace tessaphone::app::meter {

namespace {

// Seconds. Each step moves a value by 1 − e^(−dt/τ) of its gap to the target: at dt = 1/60, kRise
// covers about 75% of the gap and kFall about 9%.
constexpr double kRise = 0.012;
constexpr double kFall = 0.18;
constexpr double kRms = 0.12;
constexpr double kHold = 1.2;
constexpr double kHoldDecay = 0.6;
constexpr double kIdleFloor = 0.003;
constexpr double kMaxStep = 0.1;

double target(float raw, bool muted) {
    // Example: a raw 0.6 gives 0.5, and a raw 2.0 is capped at fullScale and gives 1.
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
        restart(state, now);
        return false;
    }
    const double dt = now - state.lastFrameTime;
    state.lastFrameTime = now;
    // A clock that went back gives d = 0, and 1 − e^0 = 0 leaves every value where it was.
    const double d = std::isfinite(dt) ? std::clamp(dt, 0.0, kMaxStep) : 0.0;

    const double before[] = {state.smoothLevel, state.smoothRms, state.peakLevel};
    const double t = target(peak, muted);
    const double r = target(rms, muted);

    const double tau = state.smoothLevel < t ? kRise : kFall;
    state.smoothLevel = settle(state.smoothLevel + (1 - std::exp(-d / tau)) * (t - state.smoothLevel));
    state.smoothRms = settle(state.smoothRms + (1 - std::exp(-d / kRms)) * (r - state.smoothRms));

    if (state.peakLevel < t) {
        state.peakLevel = t;
        state.peakHoldTime = now;
    } else if (now - state.peakHoldTime > kHold) {
        // After the hold, the line sinks toward the wide bar rather than toward zero, and snaps to
        // 0 once it is below 0.005.
        state.peakLevel += (1 - std::exp(-d / kHoldDecay)) * (state.smoothLevel - state.peakLevel);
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

}  // namespace tessaphone::app::meter
