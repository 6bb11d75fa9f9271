#pragma once

namespace tessaphone::app {

// What a strip meter shows, all as fractions of its height (0…1), and its pace.
struct MeterState {
    double smoothLevel = 0;  // wide bar (peak)
    double smoothRms = 0;    // narrow bar (RMS)
    double peakLevel = 0;    // peak-hold line
    double peakHoldTime = 0;  // when the hold line last rose (monotonic seconds)
    double lastFrameTime = 0;
    bool hasLastFrame = false;
    int idleFrames = 0;

    // Slow pace: every 0.1 s instead of every frame, after 30 idle ticks in a row.
    bool slow() const { return idleFrames >= MeterState::idleTicksBeforeSlow; }

    static constexpr int idleTicksBeforeSlow = 30;
};

// Meter ballistics: fast rise, slow fall, a peak hold that decays after 1.2 s, and an idle count
// that lets the meter tick slowly while everything shown is dark.
namespace meter {

inline constexpr double fastInterval = 1.0 / 60.0;
inline constexpr double slowInterval = 0.1;
// Raw levels of 1.2 and more fill the meter.
inline constexpr float fullScale = 1.2f;

// Starts timing afresh at `now` (the meter is shown again); the values stay.
void restart(MeterState& state, double now);
// One tick at monotonic time `now` with the raw peak and RMS levels. The step since the last tick
// counts 0…0.1 s (a clock that went back counts as no time); levels that are not finite numbers
// count as silence. Returns whether anything shown changed.
bool tick(MeterState& state, double now, float peak, float rms, bool muted);

}  // namespace meter
}  // namespace tessaphone::app
