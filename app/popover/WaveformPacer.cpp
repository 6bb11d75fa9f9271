/*
 * Lets through only display frames at least 1/15 s apart. It records each accepted frame's time
 * for drawing and counts the redraws.
 */
#include "WaveformPacer.h"

#include "PopoverRules.h"

namespace tessaphone::app {

// 70 ms ≥ 66.7 ms, so ticks at the requested interval are never dropped.
static_assert(WaveformPacer::frameInterval() / 1000.0 >= waveformMinimumInterval,
              "a tick at the waveform's own pace must always be due");

void WaveformPacer::frame(double now) {
    if (!waveformFrameDue(lastDrawn_, now)) return;
    // The skip window runs from the last accepted frame, not from the last offered one.
    lastDrawn_ = now;
    time_ = now;
    ++updates_;
    emit timeChanged();
}

}  // namespace tessaphone::app
