/*
 * Signal helpers for the DSP tests: a sampled sine, reproducible noise from a xorshift generator,
 * and peak, RMS and dB measurements. The measurements work over a sample range clipped to the
 * vector's end.
 */
#include "support/DspSignals.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessaphone::dsp::testing {

std::vector<float> sine(double frequency, float amplitude, int count, double rate, int first) {
    std::vector<float> out(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k)
        out[static_cast<size_t>(k)] =
            amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * (k + first) / rate));
    return out;
}

std::vector<float> noise(int count, float amplitude, std::uint32_t seed) {
    std::vector<float> out(static_cast<size_t>(count));
    // A zero state would stay zero under xorshift, so a seed of 0 is replaced by 1.
    std::uint32_t state = seed ? seed : 1;
    for (auto& value : out) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Dividing by 2^31 maps the 32-bit state into [0, 2), and the subtraction shifts it to
        // [−1, 1).
        value = amplitude * (static_cast<float>(state) / 2147483648.0f - 1.0f);
    }
    return out;
}

float peakOf(const std::vector<float>& samples, size_t from, size_t to) {
    to = std::min(to, samples.size());
    float peak = 0;
    for (size_t k = from; k < to; ++k) peak = std::max(peak, std::fabs(samples[k]));
    return peak;
}

double rmsOf(const std::vector<float>& samples, size_t from, size_t to) {
    to = std::min(to, samples.size());
    // An empty or reversed range gives 0 instead of dividing by zero.
    if (to <= from) return 0;
    double sum = 0;
    for (size_t k = from; k < to; ++k) sum += static_cast<double>(samples[k]) * samples[k];
    return std::sqrt(sum / static_cast<double>(to - from));
}

double toDB(double linear) { return 20.0 * std::log10(linear); }

}  // namespace tessaphone::dsp::testing
