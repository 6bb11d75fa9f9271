/*
 * Computes the equaliser row's curve: each band's biquad magnitude response, evaluated on the unit
 * circle at a fixed 48 kHz, is summed in dB over the active bands. Those sums are mapped to one
 * point per whole unit of width, with frequency spread logarithmically.
 */
#include "ResponseCurve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/EQBand.h"
#include "dsp/EQBandFilter.h"

namespace tessaphone::app {

namespace {

// |p0 + p1·z⁻¹ + p2·z⁻²|² on the unit circle at angle w.
double magnitudeSquared(double p0, double p1, double p2, double w) {
    // Uses e^{-jkw} = cos kw − j sin kw. The imaginary sign is dropped because only the squared
    // magnitude is used.
    const double re = p0 + p1 * std::cos(w) + p2 * std::cos(2 * w);
    const double im = p1 * std::sin(w) + p2 * std::sin(2 * w);
    return re * re + im * im;
}

}  // namespace

// x = 0 gives 20 Hz and x = width gives 20 kHz. Halfway, 20·1000^0.5 ≈ 632 Hz.
double ResponseCurve::frequencyAt(double x, double width) { return 20 * std::pow(1000.0, x / width); }

double ResponseCurve::bandResponseDB(int band, float gain, double frequency) {
    const dsp::EQBandFilter k = dsp::eqBandFilter(dsp::fixedEQBand(band, gain), kSampleRate);
    // Angular frequency in radians per sample. For example, 1 kHz gives 2π/48 ≈ 0.131.
    const double w = 2 * std::numbers::pi * frequency / kSampleRate;
    const double denominator = magnitudeSquared(k.a0, k.a1, k.a2, w);
    // The negated test also catches NaN.
    if (!(denominator > 0)) return 0;
    // 10·log10 of a power ratio is the gain in dB.
    return 10 * std::log10(magnitudeSquared(k.b0, k.b1, k.b2, w) / denominator);
}

double ResponseCurve::responseDB(double frequency, std::span<const float> gains) {
    double total = 0;
    // Gains past the band count are ignored, and a shorter list only sums the bands it covers.
    const auto bands = std::min<std::size_t>(gains.size(), dsp::kEQBandCount);
    for (std::size_t band = 0; band < bands; ++band) {
        const float gain = gains[band];
        // Written negated so that a NaN gain is skipped too.
        if (!(std::fabs(gain) > dsp::kEQActiveThresholdDB)) continue;
        total += bandResponseDB(static_cast<int>(band), gain, frequency);
    }
    return total;
}

std::vector<CurvePoint> ResponseCurve::points(double width, double height, std::span<const float> gains) {
    std::vector<CurvePoint> result;
    // A width of zero would ask for 1000^(0/0); there is nothing to draw then.
    if (!(width > 0) || !std::isfinite(width)) return result;
    // A width of 100.7 gives x = 0…100, which is 101 points.
    const auto last = static_cast<long long>(std::trunc(width));
    result.reserve(static_cast<std::size_t>(last) + 1);
    for (long long x = 0; x <= last; ++x) {
        const double total = responseDB(frequencyAt(static_cast<double>(x), width), gains);
        // +12 dB maps to y = 0 (top), −12 dB to y = height (bottom), and 0 dB to the middle.
        result.push_back({static_cast<double>(x), height / 2 - (height / 24) * total});
    }
    return result;
}

}  // namespace tessaphone::app
