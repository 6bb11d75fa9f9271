#pragma once

#include "RowTint.h"

namespace tessaphone::app {

// The row meter's displayed level: a fast rise and a slow fall toward the latest peak, advanced
// once per display frame by the time that passed on a monotonic clock.
class LevelMeterBallistics {
public:
    static constexpr double kMinStep = 0.001;     // s; a zero or negative gap counts as this
    static constexpr double kMaxStep = 0.1;       // s; a longer gap (sleep, stall) counts as this
    static constexpr double kRiseTime = 0.012;    // s
    static constexpr double kFallTime = 0.18;     // s
    static constexpr double kSnapToZero = 0.003;  // levels below this show as silence
    static constexpr double kFrameInterval = 1.0 / 60;  // s; the display's frame rate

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

// The bar draws its fill only above this level, and never while muted.
bool meterShowsFill(double smoothLevel, bool isMuted);

// Colour of the bar's tip: red while recording (the system red), else by level.
RowTint meterTipTint(double smoothLevel);

}  // namespace tessaphone::app
