/*
 * Implements the crossfeed: each frame takes the delayed copy of each channel from a ring of
 * delaySamples_ slots, low-passes it with a one-pole filter and mixes it into the opposite
 * channel. Both process forms read the amount, apply a pending reset, then call run() with stride
 * 2 (interleaved) or 1 (planar) on the same delay line and filter state.
 */
#include "dsp/CrossfeedProcessor.h"

#include <algorithm>
#include <cmath>

#include "dsp/DenormalFlush.h"
#include "dsp/SampleGuard.h"

namespace tessaphone::dsp {

// The delay is floor(fs·0.0003), at least 1 so the ring has a slot to wrap on: 48 kHz gives
// floor(14.4) = 14 samples.
CrossfeedProcessor::CrossfeedProcessor(double sampleRate)
    : delaySamples_(std::max(static_cast<int>(std::floor(sampleRate * 0.0003)), 1)),
      delayBufferL_(static_cast<size_t>(delaySamples_), 0.0f),
      delayBufferR_(static_cast<size_t>(delaySamples_), 0.0f),
      // e^(−2π·700/fs): a one-pole low-pass at 700 Hz.
      lpCoeff_(static_cast<float>(std::exp(-4398.22971502571 / sampleRate))) {}

void CrossfeedProcessor::applyPendingReset() noexcept {
    // The relaxed load skips the exchange when no reset is pending; only the exchange that clears
    // the flag also clears the state, pairing with reset()'s release store.
    if (!resetPending_.load(std::memory_order_relaxed) || !resetPending_.exchange(false, std::memory_order_acquire)) return;
    clearState();
}

void CrossfeedProcessor::clearState() noexcept {
    std::fill(delayBufferL_.begin(), delayBufferL_.end(), 0.0f);
    std::fill(delayBufferR_.begin(), delayBufferR_.end(), 0.0f);
    delayPos_ = 0;
    lpStateL_ = 0.0f;
    lpStateR_ = 0.0f;
}

template <int Stride>
void CrossfeedProcessor::run(float* left, float* right, int frames, float amount) noexcept {
    DenormalFlush flush;
    // Amount 1 gives norm = 1/1.5 ≈ 0.667.
    const float norm = 1.0f / (1.0f + amount / 2.0f);
    const float c = lpCoeff_;
    const int delay = delaySamples_;
    float* bufL = delayBufferL_.data();
    float* bufR = delayBufferR_.data();
    int pos = delayPos_;
    float stateL = lpStateL_;
    float stateR = lpStateR_;
    for (int k = 0; k < frames; ++k) {
        const float l = left[k * Stride];
        const float r = right[k * Stride];
        // The slot is read before it is overwritten, so it still holds the sample from `delay`
        // frames ago.
        const float delayedL = bufL[pos];
        const float delayedR = bufR[pos];
        bufL[pos] = l;
        bufR[pos] = r;
        if (++pos == delay) pos = 0;
        // Each filter takes the opposite channel's delayed sample.
        stateL = (1.0f - c) * delayedR + c * stateL;
        stateR = (1.0f - c) * delayedL + c * stateR;
        left[k * Stride] = norm * (l + amount * stateL);
        right[k * Stride] = norm * (r + amount * stateR);
    }
    delayPos_ = pos;
    lpStateL_ = stateL;
    lpStateR_ = stateR;
    // Garbage in the low-pass would never decay (NaN) or take long to (1e30); in the delay line
    // it would reach the low-pass in the next block.
    if (!withinLimit(stateL) || !withinLimit(stateR) || !delayLineWithinLimit()) clearState();
}

bool CrossfeedProcessor::delayLineWithinLimit() const noexcept {
    bool clean = true;
    for (int k = 0; k < delaySamples_; ++k)
        clean = clean && withinLimit(delayBufferL_[static_cast<size_t>(k)]) &&
                withinLimit(delayBufferR_[static_cast<size_t>(k)]);
    return clean;
}

void CrossfeedProcessor::processInterleaved(float* interleaved, int frameCount) noexcept {
    const float a = amount();
    // The amount is read once, so a concurrent setAmount() cannot change it partway through a
    // block.
    if (a < 0.01f || frameCount < 1 || interleaved == nullptr) return;
    applyPendingReset();
    run<2>(interleaved, interleaved + 1, frameCount, a);
}

void CrossfeedProcessor::processPlanar(float* left, float* right, int count) noexcept {
    const float a = amount();
    if (a < 0.01f || count < 1 || left == nullptr || right == nullptr) return;
    applyPendingReset();
    run<1>(left, right, count, a);
}

}  // namespace tessaphone::dsp
