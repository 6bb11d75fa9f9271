#pragma once

namespace tessaphone::app {

// Every meter of the program (popover row bar, console strip meter, tray bars) follows its level
// by one rule, `meter::approach`: a shown value moves toward its target by the share of the way
// that one time step allows, with one time constant while rising and another while falling.
namespace meter {

// Time constants, in the unit of the steps given to `approach` (seconds for meters driven by the
// clock, frames for a meter stepped once per frame). A time constant of 0 jumps at once.
struct Ballistics {
    double rise;
    double fall;
};

// One step: `shown` + (1 − e^(−step/τ)) × (target − shown), τ being `rise` while shown is below
// the target and `fall` otherwise.
double approach(double shown, double target, Ballistics ballistics, double step);

// The time constant, in steps, of a value that keeps `kept` (0 < kept < 1) of its distance to the
// target at each step.
double stepsKeeping(double kept);

// The level bars of the popover row and of the console strip (its wide bar).
inline constexpr Ballistics levelBar{0.012, 0.18};
inline constexpr double frameInterval = 1.0 / 60.0;

}  // namespace meter

// What a strip meter shows, all as fractions of its height (0…1), and its pace.
struct MeterState {
    double smoothLevel = 0;   // wide bar (peak)
    double smoothRms = 0;     // narrow bar (RMS)
    double peakLevel = 0;     // peak-hold line
    double peakHoldTime = 0;  // when the hold line last rose (monotonic seconds)
    double lastFrameTime = 0;
    bool hasLastFrame = false;
    int idleFrames = 0;

    // Slow pace: every 0.1 s instead of every frame, after 30 idle ticks in a row.
    bool slow() const { return idleFrames >= MeterState::idleTicksBeforeSlow; }

    static constexpr int idleTicksBeforeSlow = 30;
};

// The strip meter: the wide bar on `levelBar`, the narrow RMS bar, a peak hold that decays after
// 1.2 s, and an idle count that lets the meter tick slowly while everything shown is dark.
namespace meter {

inline constexpr double slowInterval = 0.1;
// Raw levels of 1.2 and more fill the strip meter.
inline constexpr float fullScale = 1.2f;

// Starts timing afresh at `now` (the meter is shown again); the values stay.
void restart(MeterState& state, double now);
// One tick at monotonic time `now` with the raw peak and RMS levels. The step since the last tick
// counts 0…0.1 s (a clock that went back counts as no time); levels that are not finite numbers
// count as silence. Returns whether anything shown changed.
bool tick(MeterState& state, double now, float peak, float rms, bool muted);

}  // namespace meter

// The popover row meter's displayed level: `levelBar` toward the latest peak, advanced once per
// display frame by the time that passed on a monotonic clock.
class LevelMeterBallistics {
public:
    static constexpr double kMinStep = 0.001;     // s; a zero or negative gap counts as this
    static constexpr double kMaxStep = 0.1;       // s; a longer gap (sleep, stall) counts as this
    static constexpr double kSnapToZero = 0.003;  // levels below this show as silence

    // The meter came on screen at `now` (seconds).
    void start(double now) {
        lastFrameTime_ = now;
        startsAtNextFrame_ = false;
    }
    // The meter came on screen, at a time only the next frame will tell: that frame counts as
    // one frame interval after it.
    void startAtNextFrame() { startsAtNextFrame_ = true; }

    // One frame at `now`: moves the level toward `peak` (0 while muted). Returns the new level.
    double tick(double now, double peak, bool isMuted);

    double smoothLevel() const { return smoothLevel_; }

    // The peak limited to 0...1; not a number counts as 0.
    static double target(double peak, bool isMuted);

private:
    double smoothLevel_ = 0;
    double lastFrameTime_ = 0;
    bool startsAtNextFrame_ = false;
};

}  // namespace tessaphone::app
