#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaphone::dsp {

// The noise gate at the end of a tap's chain. It closes once the blocks it is shown have stayed
// under the threshold (RMS, linear) for the hold time, counted in metered samples, and opens again
// with the first block at or above it. Its gain moves toward 1 (open) or 0 (closed) by at most
// kFadeStep per block, so that opening and closing never click: 50 blocks from open to silent.
//
// The gate's position (open, quiet samples counted, fade gain) is the tap's: the main thread
// reads and resets it while the render thread runs. So a gate is made for one block from the
// stored position, advanced, and its position stored again; it holds nothing between blocks.
class NoiseGate {
public:
    static constexpr float kFadeStep = 0.02f;
    // A fade gain at or above it is not applied.
    static constexpr float kGainBypass = 0.999f;

    NoiseGate(bool open, std::uint64_t silentCount, float fadeGain) noexcept
        : open_(open), silentCount_(silentCount), fadeGain_(fadeGain) {}

    // One block of `window` metered samples whose RMS is `rms`.
    void advance(float rms, std::uint64_t window, float thresholdLinear, std::uint64_t holdSamples) noexcept;

    // Multiplies `count` samples in place by the fade gain, unless it is at or above kGainBypass.
    void process(float* samples, std::size_t count) const noexcept;

    bool open() const noexcept { return open_; }
    std::uint64_t silentCount() const noexcept { return silentCount_; }
    float fadeGain() const noexcept { return fadeGain_; }
    bool passesUnchanged() const noexcept { return fadeGain_ >= kGainBypass; }

private:
    bool open_;
    std::uint64_t silentCount_;
    float fadeGain_;
};

}  // namespace tessaphone::dsp
