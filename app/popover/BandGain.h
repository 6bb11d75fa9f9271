#pragma once

#include <optional>

#include "RowTint.h"

namespace tessaphone::app {

// Rules of one equaliser band in the row, decided on the stored single-precision gain (dB).

// The gain a drag at `locationY` in a column `height` high asks for: the top is +12 dB, the
// bottom −12 dB, quantised to 0.5 dB with halves away from zero. Nothing while the column has no
// height yet (the division would give ±12 dB or NaN from nothing).
std::optional<float> gainForDrag(double locationY, double height);

// A gain rounded to the nearest 0.5 dB, halves away from zero, limited to −12 ... +12.
float quantiseGain(double gain);

// Boost amber above 0.5 dB, cut blue below −0.5 dB, neutral between (inclusive).
RowTint eqGainColor(float gain);

// A band counts (curve, knob colour and glow) above 0.05 dB in magnitude.
bool bandIsActive(float gain);

// The gain-value label reads "0" below 0.05 dB in magnitude, else the signed whole number.
bool gainReadsZero(float gain);

// Gain texts keep their neutral colour up to 0.5 dB in magnitude.
bool gainTextIsNeutral(float gain);

// Height of the knob's centre in a column `height` high: +12 dB at the top, −12 dB at the bottom.
double knobY(float gain, double height);

// The fill bar between the zero mark and the knob is drawn when it is more than 1 high.
bool bandShowsFill(float gain, double height);

}  // namespace tessaphone::app
