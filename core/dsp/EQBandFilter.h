#pragma once

#include "dsp/EQBand.h"

namespace tessaphone::dsp {

// The fixed bands' slopes: shelves at both ends, peaking bands between.
inline constexpr float kEQShelfQ = 0.707f;
inline constexpr float kEQPeakingQ = 1.4f;

// Band `index` of the fixed ten, at `gain` dB.
EQBand fixedEQBand(int index, float gain);

// One band's second-order section before normalisation (a0 not yet divided out), so that the
// processor and the drawn response curve take the same filter.
struct EQBandFilter {
    double b0, b1, b2, a0, a1, a2;
};

// The band as a shelf or a peaking filter at `sampleRate` (the audio EQ cookbook's forms).
EQBandFilter eqBandFilter(const EQBand& band, double sampleRate);

}  // namespace tessaphone::dsp
