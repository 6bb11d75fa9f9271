#include "WaveformPacer.h"

#include "PopoverRules.h"

namespace tessaphone::app {

void WaveformPacer::frame(double now) {
    if (!waveformFrameDue(lastDrawn_, now)) return;
    lastDrawn_ = now;
    time_ = now;
    ++updates_;
    emit timeChanged();
}

}  // namespace tessaphone::app
