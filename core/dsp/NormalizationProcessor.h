#pragma once

#include <atomic>
#include <vector>

#include "dsp/Biquad.h"

namespace tessaphone::dsp {

// Evens out a tap's loudness: measures channel 0 through K-weighting over windows of 400 ms,
// aims at `targetLUFS` (10·log10 of the K-weighted mean square; no gating, no channel weights)
// with a correction limited to ±maxCorrectionDB, and moves the applied gain towards it at no
// more than 2 dB per second of processed audio. Every channel receives the gain.
//
// Threads: process() belongs to the tap's real-time thread. The setters, reset() and the
// readings may be used from the main thread while it runs (atomics only). reset() is carried out
// by the next process call, which also publishes the neutral readings; until then the readings
// are neutral, whatever a call that was already running when reset() came still stores.
class NormalizationProcessor {
public:
    static constexpr float maxDBPerSecond = 2.0f;
    static constexpr int maxScratchSize = 8192;

    explicit NormalizationProcessor(double sampleRate);

    float targetLUFS() const noexcept { return targetLUFS_.load(std::memory_order_relaxed); }
    void setTargetLUFS(float value) noexcept { targetLUFS_.store(value, std::memory_order_relaxed); }
    bool enabled() const noexcept { return enabled_.load(std::memory_order_relaxed); }
    void setEnabled(bool value) noexcept { enabled_.store(value, std::memory_order_relaxed); }
    float maxCorrectionDB() const noexcept { return maxCorrectionDB_.load(std::memory_order_relaxed); }
    void setMaxCorrectionDB(float value) noexcept { maxCorrectionDB_.store(value, std::memory_order_relaxed); }

    // Readings (may lag one call behind the render thread).
    float currentGainDB() const noexcept {
        return resetRequested() ? 0.0f : currentGainDB_.load(std::memory_order_relaxed);
    }
    float currentGainLinear() const noexcept {
        return resetRequested() ? 1.0f : currentGainLinear_.load(std::memory_order_relaxed);
    }
    float targetGainLinear() const noexcept {
        return resetRequested() ? 1.0f : targetGainLinear_.load(std::memory_order_relaxed);
    }

    int windowSizeInSamples() const noexcept { return windowSizeInSamples_; }
    double sampleRate() const noexcept { return sampleRate_; }

    // Measures (channel 0 only, at most the first 8192 samples of a call) and applies the gain
    // in place to all `count` samples of one channel.
    void process(float* samples, int count, int channel) noexcept;

    void reset() noexcept;

private:
    bool resetRequested() const noexcept { return resetPending_.load(std::memory_order_acquire); }
    void clearState() noexcept;
    void closeWindow() noexcept;
    float kWeightedSumOfSquares(const float* samples, int count) noexcept;

    std::atomic<float> targetLUFS_{-14.0f};
    std::atomic<bool> enabled_{true};
    std::atomic<float> maxCorrectionDB_{12.0f};
    std::atomic<float> currentGainDB_{0.0f};
    std::atomic<float> currentGainLinear_{1.0f};
    std::atomic<float> targetGainLinear_{1.0f};
    std::atomic<bool> resetPending_{false};

    // Owned by the render thread.
    float gain_ = 1.0f;
    float target_ = 1.0f;
    float rmsAccumulator_ = 0.0f;
    int sampleCount_ = 0;
    BiquadState<float> kWeightDelayStage1_;
    BiquadState<float> kWeightDelayStage2_;
    std::vector<float> kWeightScratch_;

    int windowSizeInSamples_;
    double sampleRate_;
};

}  // namespace tessaphone::dsp
