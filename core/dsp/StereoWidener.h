#pragma once

namespace tessaphone::dsp {

// Narrows or widens a stereo pair by scaling its side signal: with g1 = 0.5 + 0.5·w and
// g2 = 0.5 − 0.5·w, L' = g1·L + g2·R and R' = g1·R + g2·L (w = 0 mono, 1 unchanged, 2 twice the
// side). Widths within 0.01 of 1, and blocks of more than maxFrames frames, are left unchanged.
//
// Stateless: each frame is computed from its own two input values held in registers, so it
// needs no scratch space and any number of taps' render threads may call it at once.
class StereoWidener {
public:
    static constexpr int maxFrames = 8192;

    StereoWidener() = delete;

    // `frameCount` interleaved (left, right) frames, in place.
    static void process(float* interleaved, int frameCount, float width) noexcept;
    // Two separate channel buffers of `count` samples each, in place.
    static void processPlanar(float* left, float* right, int count, float width) noexcept;
};

}  // namespace tessaphone::dsp
