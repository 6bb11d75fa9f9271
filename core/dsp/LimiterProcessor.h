#pragma once

#include <atomic>
#include <vector>

namespace tessaphone::dsp {

// Peak limiter at the end of a tap's chain: one millisecond of look-ahead, instant attack and a
// 50 ms release, keeping every channel under `ceiling` (dB, full scale).
//
// The gain for the sample that leaves the look-ahead comes from the largest magnitude of the
// samples still inside it (held, so the gain is at its target when the peak leaves) and of a
// released envelope of the samples that have left, which decays by releaseCoeff() per sample.
// No sample ever leaves over the ceiling.
//
// Threads: process() belongs to the tap's real-time thread. The setters, reset() and the
// readings may be used from the main thread while it runs: they touch only atomics (reset() is
// carried out by the next process() call, so it never races the ring).
class LimiterProcessor {
public:
    LimiterProcessor(double sampleRate, int maxChannels);

    float ceiling() const noexcept { return ceiling_.load(std::memory_order_relaxed); }
    void setCeiling(float decibels) noexcept;
    float ceilingLinear() const noexcept { return ceilingLinear_.load(std::memory_order_relaxed); }

    bool enabled() const noexcept { return enabled_.load(std::memory_order_relaxed); }
    void setEnabled(bool enabled) noexcept { enabled_.store(enabled, std::memory_order_relaxed); }

    // Current gain reduction in dB (0 or positive); may lag one block behind.
    float gainReductionDB() const noexcept { return gainReductionDB_.load(std::memory_order_relaxed); }

    int lookAheadSamples() const noexcept { return lookAheadSamples_; }
    float releaseCoeff() const noexcept { return releaseCoeff_; }
    int maxChannels() const noexcept { return maxChannels_; }

    // Limits `count` consecutive samples of one channel in place, delayed by lookAheadSamples().
    // Does nothing while disabled, for count < 1 or a channel outside 0..<maxChannels().
    void process(float* samples, int count, int channel) noexcept;

    // Clears the rings, envelopes and the reading (the ring at the next process call).
    void reset() noexcept;

private:
    void clearState() noexcept;
    void clearChannel(int channel) noexcept;
    // process() for a block of at least lookAheadSamples() samples under the ceiling, entering a
    // look-ahead and envelope under it: the block leaves unchanged, one look-ahead later.
    void delayUnderCeiling(float* samples, int count, int channel) noexcept;
    // Whether a block of one channel can take the delayUnderCeiling() path.
    bool staysUnderCeiling(const float* samples, int count, int channel) const noexcept;
    // The look-ahead limiting of one block in place; returns the smallest gain it applied.
    float limit(float* samples, int count, int channel) noexcept;
    // The gain-reduction reading after a block whose smallest gain was `smallestGain`: it jumps
    // up to a deeper reduction and otherwise falls by a tenth per block.
    void updateReading(float smallestGain) noexcept;

    // The largest magnitude among the newest lookAheadSamples() samples of one channel: a queue of
    // the magnitudes that are larger than every newer one, each with its sample number.
    struct WindowPeak {
        int head = 0;
        int size = 0;
        long long clock = 0;
    };
    // Puts a new magnitude into a channel's window queue (`capacity` slots, a ring), dropping the
    // magnitudes it hides, which can never be the largest again, and the one that has left the
    // look-ahead.
    static void enterWindow(WindowPeak& window, float* magnitudes, long long* sampleNumbers, int capacity, int lookAhead,
                            float magnitude) noexcept;

    std::atomic<float> ceiling_{0.0f};
    std::atomic<bool> enabled_{true};
    std::atomic<float> gainReductionDB_{0.0f};
    std::atomic<float> ceilingLinear_{1.0f};
    std::atomic<bool> resetPending_{false};
    int lookAheadSamples_;
    std::vector<float> ringBuffer_;
    std::vector<int> ringPos_;
    std::vector<float> envelope_;  // released envelope of the samples that have left the ring
    std::vector<WindowPeak> window_;
    std::vector<float> windowMagnitude_;   // maxChannels × (lookAheadSamples + 1)
    std::vector<long long> windowSample_;  // likewise: the sample number of each magnitude
    std::vector<float> delayScratch_;      // lookAheadSamples: what leaves the ring in a delayed block
    float releaseCoeff_;
    int maxChannels_;
};

}  // namespace tessaphone::dsp
