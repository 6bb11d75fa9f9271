/*
 * Threshold rules that turn the stored volume and the meter level into tints and on/off decisions
 * for the volume line.
 */
#include "VolumeLine.h"

namespace tessaphone::app {

RowTint volumeTint(float volume) {
    // All thresholds are strict. Unity (1.0) is warm orange, not amber; 0.5 is green.
    if (volume > 1.5f) return RowTint::red;
    if (volume > 1.0f) return RowTint::boostAmber;
    if (volume > 0.8f) return RowTint::warmOrange;
    if (volume > 0.5f) return RowTint::accent;
    return RowTint::green;
}

bool isBoosted(float volume) { return volume > 1.0f; }

bool meterShowsFill(double smoothLevel, bool isMuted) { return smoothLevel > 0.005 && !isMuted; }

RowTint meterTipTint(double smoothLevel) {
    // Level 0.85 itself is amber, and 0.6 itself is green.
    if (smoothLevel > 0.85) return RowTint::red;
    if (smoothLevel > 0.6) return RowTint::boostAmber;
    return RowTint::green;
}

}  // namespace tessaphone::app
