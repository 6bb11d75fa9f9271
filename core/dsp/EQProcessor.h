#pragma once

#include <array>
#include <atomic>
#include <span>
#include <vector>

#include "dsp/Biquad.h"
#include "dsp/EQBand.h"
#include "dsp/EQPreset.h"
#include "dsp/ParameterHandoff.h"
#include "dsp/RenderCycle.h"

namespace tessaphone::dsp {

// The ten-band equaliser of one tap: biquads in cascade at kEQFrequencies, band 0 a low shelf
// (Q 0.707), bands 1…8 peaking (Q 1.4), band 9 a high shelf (Q 0.707). Gains are clamped to
// ±12 dB; a band within ±0.05 dB passes the signal unchanged and costs nothing. Coefficients
// are computed in 64-bit arithmetic; filtering runs on 32-bit floats.
//
// Threads: process() belongs to the tap's real-time thread; everything else to the main thread
// (one configuring thread at a time, e.g. under the tap manager's lock), and may run while
// process() does. A gain change builds a complete coefficient set aside and publishes it with
// one atomic exchange (ParameterHandoff); the filter state stays here and carries on with the
// new coefficients. isFlat() may be asked from either thread.
class EQProcessor {
public:
    static constexpr int maxBlock = 4096;
    static constexpr float maxGainDB = 12.0f;

    EQProcessor(double sampleRate, int maxChannels);

    EQProcessor(const EQProcessor&) = delete;
    EQProcessor& operator=(const EQProcessor&) = delete;

    // Band 0…9, clamped to ±12 dB; other band numbers are ignored.
    void setGain(int band, float gain);
    // The first min(size, 10) gains go to bands 0, 1, …; later bands keep theirs.
    void setAllGains(std::span<const float> gains);
    void apply(const EQPreset& preset);
    EQPreset currentPreset() const;
    // All gains to 0 and the filter state cleared (at the next process call).
    void reset();
    // A rate above 0 recomputes every band for it and clears the filter state; others are ignored.
    void updateSampleRate(double rate);
    void recalculateAllCoefficients();

    // No band beyond ±0.05 dB.
    bool isFlat() const noexcept { return flat_.load(std::memory_order_relaxed); }

    const std::array<EQBand, kEQBandCount>& bands() const { return bands_; }
    // b0, b1, b2, a1, a2 of one band as computed (64-bit, divided by a0).
    const std::array<double, 5>& coefficients(int band) const { return coefficients_.at(static_cast<size_t>(band)); }
    double sampleRate() const { return sampleRate_; }
    int maxChannels() const { return maxChannels_; }

    // Filters the first min(count, 4096) of `count` consecutive samples of one channel in place.
    // A channel outside 0..<maxChannels() or count < 1 leaves the samples untouched.
    void process(float* samples, int count, int channel) noexcept;

private:
    // What the render thread filters with: the 32-bit coefficients and the active bands in order.
    struct Filters {
        std::array<BiquadCoefficients<float>, kEQBandCount> bands;
        std::array<int, kEQBandCount> active;
        int activeCount = 0;
    };

    void calculateCoefficients(int band);
    void publishFilters();

    RenderCycle processCycle_;
    ParameterHandoff<const Filters> filters_;
    std::atomic<bool> flat_{true};
    std::atomic<bool> resetPending_{false};

    // Main thread.
    std::array<EQBand, kEQBandCount> bands_;
    std::array<std::array<double, 5>, kEQBandCount> coefficients_;
    double sampleRate_;
    int maxChannels_;

    // Render thread: [band × maxChannels + channel].
    std::vector<BiquadState<float>> delays_;
};

}  // namespace tessaphone::dsp
