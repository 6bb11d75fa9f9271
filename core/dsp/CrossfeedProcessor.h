#pragma once

#include <atomic>
#include <vector>

namespace tessaphone::dsp {

// Headphone crossfeed: mixes a copy of each channel, delayed by 0.3 ms and low-passed at 700 Hz,
// into the other channel by `amount` (0…1), normalised by 1/(1 + amount/2). Amounts below 0.01
// do nothing. The interleaved and planar forms share one state.
//
// Threads: the process forms belong to the tap's real-time thread; setAmount() and reset() may
// be called from the main thread while they run (reset() takes effect at the next block).
class CrossfeedProcessor {
public:
    explicit CrossfeedProcessor(double sampleRate);

    float amount() const noexcept { return amount_.load(std::memory_order_relaxed); }
    void setAmount(float amount) noexcept { amount_.store(amount, std::memory_order_relaxed); }
    bool isOff() const noexcept { return amount() < 0.01f; }

    int delaySamples() const noexcept { return delaySamples_; }
    float lpCoeff() const noexcept { return lpCoeff_; }

    void processInterleaved(float* interleaved, int frameCount) noexcept;
    void processPlanar(float* left, float* right, int count) noexcept;

    void reset() noexcept { resetPending_.store(true, std::memory_order_release); }

private:
    template <int Stride>
    void run(float* left, float* right, int frames, float amount) noexcept;
    void applyPendingReset() noexcept;
    void clearState() noexcept;
    bool delayLineWithinLimit() const noexcept;

    std::atomic<float> amount_{0.0f};
    std::atomic<bool> resetPending_{false};
    int delaySamples_;
    std::vector<float> delayBufferL_;
    std::vector<float> delayBufferR_;
    int delayPos_ = 0;
    float lpStateL_ = 0.0f;  // low-passed delayed right channel, fed to the left output
    float lpStateR_ = 0.0f;  // low-passed delayed left channel, fed to the right output
    float lpCoeff_;
};

}  // namespace tessaphone::dsp
