/*
 * Maps equaliser gains of −12 to +12 dB to and from column positions, and sets the thresholds for
 * a band's colours and texts.
 */
#include "BandGain.h"

#include <algorithm>
#include <cmath>

#include "dsp/EQBand.h"

namespace tessaphone::app {

// Rounding the doubled value gives 0.5 dB steps with halves away from zero: 2.25 doubles to 4.5,
// rounds to 5 and halves back to 2.5.
float quantiseGain(double gain) { return static_cast<float>(std::clamp(std::round(gain * 2) / 2, -12.0, 12.0)); }

std::optional<float> gainForDrag(double locationY, double height) {
    if (!(height > 0)) return std::nullopt;
    const double r = 1 - locationY / height;
    // r is the fraction of the column above the drag point: y 25 in height 100 gives r 0.75, so 6
    // dB; points above the top clamp to +12, below the bottom to −12.
    const double gain = r <= 0 ? -12 : std::min(r, 1.0) * 24 - 12;
    return quantiseGain(gain);
}

RowTint eqGainColor(float gain) {
    if (gain > 0.5f) return RowTint::boostAmber;
    if (gain < -0.5f) return RowTint::blue;
    return RowTint::neutral;
}

bool bandIsActive(float gain) { return std::fabs(gain) > dsp::kEQActiveThresholdDB; }

bool gainReadsZero(float gain) { return std::fabs(gain) < dsp::kEQActiveThresholdDB; }

bool gainTextIsNeutral(float gain) { return std::fabs(gain) <= 0.5f; }

// 0 dB in a column 100 high gives 50, the middle, which bandShowsFill measures the knob against.
double knobY(float gain, double height) { return height * (1 - (gain + 12.0) / 24.0); }

bool bandShowsFill(float gain, double height) { return std::fabs(knobY(gain, height) - height / 2) > 1; }

}  // namespace tessaphone::app
