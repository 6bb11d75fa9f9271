#pragma once

#include <array>
#include <atomic>
#include <vector>

#include "dsp/Biquad.h"
#include "dsp/CompressorBandSettings.h"
#include "dsp/CompressorPreset.h"
#include "dsp/ParameterHandoff.h"
#include "dsp/RenderCycle.h"

namespace tessaphone::dsp {

// The three-band compressor of one tap. Each channel is split at 250 Hz and 4 kHz by
// Linkwitz-Riley crossovers of 4th order (two Butterworth sections per path, in 64-bit
// arithmetic), so that the low, mid and high bands add back up to the input level; each band is
// compressed with its own settings (soft knee of 3 dB, peak or RMS detection, look-ahead up to
// 479 samples, manual or automatic make-up) and the bands are summed.
//
// Threads: process() (and the splitBands()/compressBand() steps it is made of) belongs to the
// tap's real-time thread; apply(), setBand() and updateSampleRate() to the main thread (one
// configuring thread at a time), and may run while process() does: they build a complete
// parameter block aside and publish it with one atomic exchange (ParameterHandoff). Crossover,
// detector and look-ahead state stay here and survive a settings change. isOff() and the
// gain-reduction readings may be used from either thread.
class CompressorProcessor {
public:
    static constexpr int bandCount = 3;
    static constexpr int maxLookaheadSamples = 480;
    static constexpr std::array<double, 2> crossoverFreqs{250.0, 4000.0};

    // What the render thread works with, derived from the settings and the sample rate.
    struct BandParameters {
        float threshold = 0;
        float ratio = 1;
        float attackCoeff = 0;
        float releaseCoeff = 0;
        float makeupLinear = 1;
        int lookaheadSamples = 0;
        bool rms = false;
        bool compresses = false;  // ratio above 1.05
    };
    struct Parameters {
        std::array<BiquadCoefficients<double>, 2> lowPass;  // per crossover, both sections alike
        std::array<BiquadCoefficients<double>, 2> highPass;
        std::array<BandParameters, bandCount> bands;
        bool on = false;  // some ratio of at least 1.05
    };

    CompressorProcessor(double sampleRate, int maxChannels, int maxBufferSize);

    CompressorProcessor(const CompressorProcessor&) = delete;
    CompressorProcessor& operator=(const CompressorProcessor&) = delete;

    // A preset of exactly three bands replaces the settings; any other is ignored.
    void apply(const CompressorPreset& preset);
    // Index 0…2; other indices are ignored.
    void setBand(int index, const CompressorBandSettings& settings);
    CompressorPreset currentPreset() const;
    const std::array<CompressorBandSettings, bandCount>& settings() const { return settings_; }
    // A rate above 0 recomputes everything for it and clears all state; others are ignored.
    void updateSampleRate(double rate);

    // Every ratio below 1.05.
    bool isOff() const noexcept { return off_.load(std::memory_order_relaxed); }

    // Gain reduction of a band in dB (0 or positive), shared by the channels; follows the
    // largest reduction of each block and falls by 0.9 per band call without one.
    float gainReduction(int band) const noexcept;
    void setGainReduction(int band, float decibels) noexcept;

    // The parameters last published (main thread).
    const Parameters& parameters() const { return *parameters_.current(); }
    double sampleRate() const { return sampleRate_; }
    int maxChannels() const { return maxChannels_; }
    int maxBufferSize() const { return maxBufferSize_; }

    // Compresses `count` consecutive samples of one channel in place. Does nothing for a channel
    // outside 0..<maxChannels(), count < 1, count > maxBufferSize(), or while isOff().
    void process(float* samples, int count, int channel) noexcept;

    // The two steps of process(), for callers that run them on their own buffers. splitBands:
    // `input` (unchanged) into `low` and `high` at crossover 0 or 1. compressBand: the dynamics of
    // one band in place (count at most maxBufferSize()).
    void splitBands(const float* input, float* low, float* high, int crossover, int channel, int count) noexcept;
    void compressBand(int band, float* buffer, int count, int channel) noexcept;

private:
    class Crossover;

    Parameters buildParameters() const;
    void publishParameters();
    void applyPendingReset() noexcept;
    // Clears the state of a channel that holds garbage (not finite, or beyond any audio).
    void recoverChannel(int channel) noexcept;
    void split(const Parameters& p, const float* input, float* low, float* high, int crossover, int channel,
               int count) noexcept;
    void splitThree(const Parameters& p, const float* input, float* low, float* above, float* mid, float* high, int channel,
                    int count) noexcept;
    void detect(const Parameters& p, const float* const* inputs, int count, int channel, unsigned commit) noexcept;
    void shape(const BandParameters& p, int band, float* buffer, int count, int channel) noexcept;
    float* gainScratch(int band) noexcept {
        return scratchGain_.data() + static_cast<size_t>(band) * static_cast<size_t>(maxBufferSize_);
    }
    size_t stateIndex(int crossover, int section, int channel) const noexcept;

    RenderCycle processCycle_;
    ParameterHandoff<const Parameters> parameters_;
    std::atomic<bool> off_{true};
    std::atomic<bool> resetPending_{false};
    std::array<std::atomic<float>, bandCount> gainReduction_{};

    // Main thread.
    std::array<CompressorBandSettings, bandCount> settings_;
    double sampleRate_;
    int maxChannels_;
    int maxBufferSize_;

    // Render thread.
    std::vector<BiquadState<double>> lpDelays_;  // [crossover][section][channel]
    std::vector<BiquadState<double>> hpDelays_;
    std::vector<float> envelopes_;         // [band][channel]
    std::vector<float> lookaheadBuffers_;  // [band][channel] rings of maxLookaheadSamples
    std::vector<int> lookaheadWriteIdx_;   // [band][channel]
    std::vector<float> scratchLow_, scratchMid_, scratchHigh_, scratchTemp_;
    std::vector<float> scratchGain_;  // [band][sample]: detector envelope, then gain factor
};

}  // namespace tessaphone::dsp
