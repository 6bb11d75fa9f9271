#pragma once

#include <cmath>
#include <cstddef>

namespace tessaphone::dsp {

// Applications do send garbage (decoder faults, uninitialised buffers): NaN, infinities, values
// like 1e30. One such sample left in a filter's or a detector's state keeps a stage producing NaN
// or silence for good. Audio never comes near 2^20 (120 dB over full scale), so anything beyond
// it, like anything not finite, is garbage: the chain's input turns such samples into silence,
// and a stage whose state holds such a value after a block starts that state afresh.
inline constexpr float kSampleLimit = 1048576.0f;
// Mean squares and energies are squares of samples.
inline constexpr float kSquareLimit = kSampleLimit * kSampleLimit;

// True for a finite value within ±limit; false for NaN and the infinities.
inline bool withinLimit(float value, float limit = kSampleLimit) noexcept { return std::fabs(value) <= limit; }
inline bool withinLimit(double value, double limit = kSampleLimit) noexcept { return std::fabs(value) <= limit; }

// A biquad's history (x1, x2, y1, y2) holds no garbage.
template <typename State>
bool historyWithinLimit(const State& s) noexcept {
    return withinLimit(s.x1) && withinLimit(s.x2) && withinLimit(s.y1) && withinLimit(s.y2);
}

// Copies `count` samples, each garbage sample as 0. One compare per sample: it vectorises.
inline void copyWithoutGarbage(const float* from, float* to, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        const float v = from[i];
        to[i] = std::fabs(v) <= kSampleLimit ? v : 0.0f;
    }
}

}  // namespace tessaphone::dsp
