#include "VolumeLine.h"

namespace tessaphone::app {

RowTint volumeTint(float volume) {
    if (volume > 1.5f) return RowTint::red;
    if (volume > 1.0f) return RowTint::boostAmber;
    if (volume > 0.8f) return RowTint::warmOrange;
    if (volume > 0.5f) return RowTint::accent;
    return RowTint::green;
}

bool isBoosted(float volume) { return volume > 1.0f; }

}  // namespace tessaphone::app
