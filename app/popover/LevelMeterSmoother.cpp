#include "LevelMeterSmoother.h"

namespace tessaphone::app {

void LevelMeterSmoother::tick(double now, double peak, bool isMuted) {
    const double before = ballistics_.smoothLevel();
    if (ballistics_.tick(now, peak, isMuted) != before) emit smoothLevelChanged();
}

}  // namespace tessaphone::app
