/*
 * Builds the ten fixed equaliser bands and turns any band into second-order filter coefficients,
 * not yet divided by a0, for a given sample rate.
 */
#include "dsp/EQBandFilter.h"

#include <cmath>
#include <cstddef>

namespace tessaphone::dsp {

// index must be 0…9, as it indexes kEQFrequencies directly: 0 gives a 31 Hz low shelf and 9 a 16
// kHz high shelf, both at Q 0.707, while 5 gives a 1 kHz peaking band at Q 1.4.
EQBand fixedEQBand(int index, float gain) {
    const EQBandType type = index == 0                  ? EQBandType::lowShelf
                            : index == kEQBandCount - 1 ? EQBandType::highShelf
                                                        : EQBandType::peaking;
    const float q = type == EQBandType::peaking ? kEQPeakingQ : kEQShelfQ;
    return EQBand{gain, kEQFrequencies[static_cast<std::size_t>(index)], q, type};
}

EQBandFilter eqBandFilter(const EQBand& band, double sampleRate) {
    // A is the square root of the linear gain; 0 dB gives A = 1, and then each form's numerator
    // equals its denominator, so the section passes the signal unchanged.
    const double A = std::pow(10.0, static_cast<double>(band.gain) / 40.0);
    const double w0 = 6.283185307179586 * static_cast<double>(band.frequency) / sampleRate;
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    const double alpha = s / (2.0 * static_cast<double>(band.q));
    switch (band.type) {
    case EQBandType::lowShelf: {
        const double beta = 2.0 * std::sqrt(A) * alpha;
        return {A * ((A + 1) - (A - 1) * c + beta), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - beta),
                (A + 1) + (A - 1) * c + beta,       -2 * ((A - 1) + (A + 1) * c),    (A + 1) + (A - 1) * c - beta};
    }
    case EQBandType::highShelf: {
        const double beta = 2.0 * std::sqrt(A) * alpha;
        return {A * ((A + 1) + (A - 1) * c + beta), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - beta),
                (A + 1) - (A - 1) * c + beta,       2 * ((A - 1) - (A + 1) * c),      (A + 1) - (A - 1) * c - beta};
    }
    case EQBandType::peaking:
    default: return {1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A};
    }
}

}  // namespace tessaphone::dsp
