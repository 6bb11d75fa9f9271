#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessaphone::dsp::testing {

constexpr double kTestRate = 48000.0;

// count samples of amplitude·sin(2π·frequency·k/rate), starting at k = first.
std::vector<float> sine(double frequency, float amplitude, int count, double rate = kTestRate, int first = 0);

// Reproducible white noise, uniform in −amplitude…amplitude.
std::vector<float> noise(int count, float amplitude, std::uint32_t seed = 1);

// Largest magnitude and RMS of samples [from, to).
float peakOf(const std::vector<float>& samples, std::size_t from = 0, std::size_t to = SIZE_MAX);
double rmsOf(const std::vector<float>& samples, std::size_t from = 0, std::size_t to = SIZE_MAX);

double toDB(double linear);

}  // namespace tessaphone::dsp::testing
