#include "dsp/LimiterProcessor.h"

#include <algorithm>
#include <cmath>

#include "dsp/DenormalFlush.h"
#include "dsp/SampleGuard.h"

namespace tessaphone::dsp {

LimiterProcessor::LimiterProcessor(double sampleRate, int maxChannels)
    : lookAheadSamples_(std::max(static_cast<int>(std::floor(sampleRate * 0.001)), 1)),
      releaseCoeff_(static_cast<float>(std::exp(-1.0 / std::max(sampleRate * 0.05, 1.0)))),
      maxChannels_(std::max(maxChannels, 0)) {
    ringBuffer_.assign(static_cast<size_t>(maxChannels_) * static_cast<size_t>(lookAheadSamples_), 0.0f);
    ringPos_.assign(static_cast<size_t>(maxChannels_), 0);
    envelope_.assign(static_cast<size_t>(maxChannels_), 0.0f);
}

void LimiterProcessor::setCeiling(float decibels) noexcept {
    ceiling_.store(decibels, std::memory_order_relaxed);
    ceilingLinear_.store(std::pow(10.0f, decibels / 20.0f), std::memory_order_relaxed);
}

void LimiterProcessor::reset() noexcept {
    gainReductionDB_.store(0.0f, std::memory_order_relaxed);
    resetPending_.store(true, std::memory_order_release);
}

void LimiterProcessor::clearState() noexcept {
    std::fill(ringBuffer_.begin(), ringBuffer_.end(), 0.0f);
    std::fill(ringPos_.begin(), ringPos_.end(), 0);
    std::fill(envelope_.begin(), envelope_.end(), 0.0f);
    gainReductionDB_.store(0.0f, std::memory_order_relaxed);
}

void LimiterProcessor::process(float* samples, int count, int channel) noexcept {
    if (!enabled() || channel < 0 || channel >= maxChannels_ || count < 1 || samples == nullptr) return;
    if (resetPending_.load(std::memory_order_relaxed) && resetPending_.exchange(false, std::memory_order_acquire))
        clearState();
    DenormalFlush flush;

    const float ceilingLin = ceilingLinear();
    const float release = releaseCoeff_;
    const int lookAhead = lookAheadSamples_;
    float* ring = ringBuffer_.data() + static_cast<size_t>(channel) * static_cast<size_t>(lookAhead);
    float e = envelope_[static_cast<size_t>(channel)];
    int p = ringPos_[static_cast<size_t>(channel)];
    float smallest = 1.0f;

    for (int k = 0; k < count; ++k) {
        const float v = samples[k];
        const float magnitude = std::fabs(v);
        const float next = magnitude > e ? magnitude : e * release;
        const float g = next > ceilingLin ? ceilingLin / next : 1.0f;
        smallest = std::min(smallest, g);
        const float leaving = ring[p];
        ring[p] = v;
        if (++p == lookAhead) p = 0;
        samples[k] = g * leaving;
        e = next;
    }

    if (withinLimit(e)) {
        envelope_[static_cast<size_t>(channel)] = e;
        ringPos_[static_cast<size_t>(channel)] = p;
    } else {
        // An infinite envelope never releases and one of 1e30 takes seconds to: garbage that
        // would mute the channel. It starts afresh, the garbage in its look-ahead with it.
        std::fill(ring, ring + lookAhead, 0.0f);
        envelope_[static_cast<size_t>(channel)] = 0.0f;
        ringPos_[static_cast<size_t>(channel)] = 0;
    }

    const float previous = gainReductionDB();
    float reading;
    if (smallest < 0.999f)
        reading = std::max(-20.0f * std::log10(std::max(smallest, 1e-10f)), 0.9f * previous);
    else
        reading = std::max(0.9f * previous, 0.0f);
    gainReductionDB_.store(reading, std::memory_order_relaxed);
}

}  // namespace tessaphone::dsp
