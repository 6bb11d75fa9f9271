/*
 * Keeps each channel's peaks below a ceiling by delaying the signal by one look-ahead (about a
 * millisecond) and scaling each leaving sample by ceiling ÷ level. The level is the larger of the
 * loudest sample still in the look-ahead and a released envelope of samples already sent. Per
 * channel it keeps a delay ring, that envelope and a queue of falling magnitudes whose head is the
 * look-ahead's peak. A block that provably needs no reduction takes a cheaper path that only
 * delays it and rebuilds the queue, and every block updates a decaying gain-reduction reading.
 */
#include "dsp/LimiterProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/DenormalFlush.h"
#include "dsp/SampleGuard.h"

namespace tessaphone::dsp {

// At 48 kHz the look-ahead is 48 samples and the release factor is exp(−1/2400) ≈ 0.99958 per
// sample; the peak queue needs one slot more than the look-ahead, because enterWindow adds an
// entry before it expires one.
LimiterProcessor::LimiterProcessor(double sampleRate, int maxChannels)
    : lookAheadSamples_(std::max(static_cast<int>(std::floor(sampleRate * 0.001)), 1)),
      releaseCoeff_(static_cast<float>(std::exp(-1.0 / std::max(sampleRate * 0.05, 1.0)))),
      maxChannels_(std::max(maxChannels, 0)) {
    ringBuffer_.assign(static_cast<size_t>(maxChannels_) * static_cast<size_t>(lookAheadSamples_), 0.0f);
    ringPos_.assign(static_cast<size_t>(maxChannels_), 0);
    envelope_.assign(static_cast<size_t>(maxChannels_), 0.0f);
    window_.assign(static_cast<size_t>(maxChannels_), WindowPeak{});
    const size_t queue = static_cast<size_t>(maxChannels_) * static_cast<size_t>(lookAheadSamples_ + 1);
    windowMagnitude_.assign(queue, 0.0f);
    windowSample_.assign(queue, 0);
    delayScratch_.assign(static_cast<size_t>(lookAheadSamples_), 0.0f);
}

void LimiterProcessor::setCeiling(float decibels) noexcept {
    ceiling_.store(decibels, std::memory_order_relaxed);
    // The dB value is converted to linear here so the render thread does no pow: −1 dB gives about
    // 0.891.
    ceilingLinear_.store(std::pow(10.0f, decibels / 20.0f), std::memory_order_relaxed);
}

void LimiterProcessor::reset() noexcept {
    gainReductionDB_.store(0.0f, std::memory_order_relaxed);
    // The reading drops to zero at once; the channel state is cleared on the render thread at its
    // next process call.
    resetPending_.store(true, std::memory_order_release);
}

void LimiterProcessor::clearState() noexcept {
    std::fill(ringBuffer_.begin(), ringBuffer_.end(), 0.0f);
    std::fill(ringPos_.begin(), ringPos_.end(), 0);
    std::fill(envelope_.begin(), envelope_.end(), 0.0f);
    std::fill(window_.begin(), window_.end(), WindowPeak{});
    gainReductionDB_.store(0.0f, std::memory_order_relaxed);
}

void LimiterProcessor::clearChannel(int channel) noexcept {
    const auto c = static_cast<size_t>(channel);
    float* ring = ringBuffer_.data() + c * static_cast<size_t>(lookAheadSamples_);
    std::fill(ring, ring + lookAheadSamples_, 0.0f);
    envelope_[c] = 0.0f;
    ringPos_[c] = 0;
    window_[c] = WindowPeak{};
}

namespace {

bool allWithin(const float* samples, int count, float limit) noexcept {
    bool within = true;
    for (int k = 0; k < count; ++k) within &= std::fabs(samples[k]) <= limit;
    return within;
}

}  // namespace

void LimiterProcessor::delayUnderCeiling(float* samples, int count, int channel) noexcept {
    const int lookAhead = lookAheadSamples_;
    const int capacity = lookAhead + 1;
    const auto c = static_cast<size_t>(channel);
    float* ring = ringBuffer_.data() + c * static_cast<size_t>(lookAhead);
    const int p = ringPos_[c];

    // The envelope takes every sample that leaves, as the loop does.
    const float release = releaseCoeff_;
    float e = envelope_[c];
    auto leave = [&](float leaving) {
        const float magnitude = std::fabs(leaving);
        e = magnitude > e * release ? magnitude : e * release;
    };
    // The samples that leave are the ring from p round to p − 1, then the block's first count −
    // lookAhead, which needs count ≥ lookAhead (staysUnderCeiling checks this); with a look-ahead
    // of 48 and a block of 256, that is 48 ring samples and then 208 block samples.
    for (int k = p; k < lookAhead; ++k) leave(ring[k]);
    for (int k = 0; k < p; ++k) leave(ring[k]);
    for (int k = 0; k < count - lookAhead; ++k) leave(samples[k]);
    envelope_[c] = e;

    // What leaves: the ring, oldest first, then the block; the ring keeps the block's end.
    float* leaving = delayScratch_.data();
    std::copy(ring + p, ring + lookAhead, leaving);
    std::copy(ring, ring + p, leaving + (lookAhead - p));
    // The block's tail is saved to the ring before memmove shifts the head up over it; memmove is
    // used because source and target overlap.
    std::copy(samples + (count - lookAhead), samples + count, ring);
    std::memmove(samples + lookAhead, samples, sizeof(float) * static_cast<size_t>(count - lookAhead));
    std::copy(leaving, leaving + lookAhead, samples);
    ringPos_[c] = 0;

    // The window holds the magnitudes of the ring larger than every newer one; the older samples
    // of the block have left it.
    float* magnitudes = windowMagnitude_.data() + c * static_cast<size_t>(capacity);
    long long* sampleNumbers = windowSample_.data() + c * static_cast<size_t>(capacity);
    WindowPeak& window = window_[c];
    window.clock += count;
    window.head = 0;
    window.size = 0;
    for (int k = 0; k < lookAhead; ++k) {
        const float magnitude = std::fabs(ring[k]);
        while (window.size > 0 && magnitudes[window.size - 1] <= magnitude) --window.size;
        magnitudes[window.size] = magnitude;
        // Sample numbers continue the clock as if each sample had entered one by one; ring
        // magnitudes 0.2, 0.5, 0.3 leave the queue {0.5, 0.3}.
        sampleNumbers[window.size] = window.clock - lookAhead + k;
        ++window.size;
    }
}

void LimiterProcessor::process(float* samples, int count, int channel) noexcept {
    if (!enabled() || channel < 0 || channel >= maxChannels_ || count < 1 || samples == nullptr) return;
    // The relaxed check comes first to skip the read-modify-write in the usual case; the exchange
    // lets only one call claim the request.
    if (resetPending_.load(std::memory_order_relaxed) && resetPending_.exchange(false, std::memory_order_acquire))
        clearState();
    DenormalFlush flush;

    // A block that cannot reach the ceiling (nor the look-ahead and envelope it enters) only
    // leaves one look-ahead later: the same samples and state as limit(), at a fraction of its
    // work.
    if (staysUnderCeiling(samples, count, channel)) {
        delayUnderCeiling(samples, count, channel);
        updateReading(1.0f);
        return;
    }
    updateReading(limit(samples, count, channel));
}

bool LimiterProcessor::staysUnderCeiling(const float* samples, int count, int channel) const noexcept {
    const float ceilingLin = ceilingLinear();
    const auto c = static_cast<size_t>(channel);
    const WindowPeak& window = window_[c];
    const float* magnitudes = windowMagnitude_.data() + c * static_cast<size_t>(lookAheadSamples_ + 1);
    // When the envelope and the look-ahead's peak are at or below the ceiling and so is every new
    // sample, no level inside limit() could exceed the ceiling, so limit() would scale nothing;
    // the sample limit sends out-of-range input to the full path, which can clear the channel.
    return count >= lookAheadSamples_ && envelope_[c] <= ceilingLin &&
           (window.size == 0 || magnitudes[window.head] <= ceilingLin) &&
           allWithin(samples, count, std::min(ceilingLin, kSampleLimit));
}

void LimiterProcessor::enterWindow(WindowPeak& window, float* magnitudes, long long* sampleNumbers, int capacity,
                                   int lookAhead, float magnitude) noexcept {
    const long long now = window.clock++;
    int tail = window.head + window.size;  // one past the newest entry, not yet wrapped
    if (tail >= capacity) tail -= capacity;
    // Newer entries no larger than the new magnitude are popped, equal ones included, so
    // magnitudes strictly decrease from head to tail.
    while (window.size > 0) {
        const int newest = tail == 0 ? capacity - 1 : tail - 1;
        if (magnitudes[newest] > magnitude) break;
        tail = newest;
        --window.size;
    }
    magnitudes[tail] = magnitude;
    sampleNumbers[tail] = now;
    ++window.size;
    // Sample numbers rise by one per call, so at most the head, at exactly now − lookAhead, falls
    // out; with a look-ahead of 3, the entries then cover samples now − 2 … now.
    if (sampleNumbers[window.head] <= now - lookAhead) {
        if (++window.head == capacity) window.head = 0;
        --window.size;
    }
}

float LimiterProcessor::limit(float* samples, int count, int channel) noexcept {
    const float ceilingLin = ceilingLinear();
    const float release = releaseCoeff_;
    const int lookAhead = lookAheadSamples_;
    const int capacity = lookAhead + 1;
    const auto c = static_cast<size_t>(channel);
    float* ring = ringBuffer_.data() + c * static_cast<size_t>(lookAhead);
    float* magnitudes = windowMagnitude_.data() + c * static_cast<size_t>(capacity);
    long long* sampleNumbers = windowSample_.data() + c * static_cast<size_t>(capacity);
    // The loop works on local copies, which are written back only when the block was clean.
    WindowPeak window = window_[c];
    float e = envelope_[c];
    int p = ringPos_[c];
    float smallest = 1.0f;
    bool garbage = false;

    for (int k = 0; k < count; ++k) {
        const float v = samples[k];
        const float magnitude = std::fabs(v);
        garbage |= !withinLimit(magnitude);
        const float leaving = ring[p];
        ring[p] = v;
        if (++p == lookAhead) p = 0;

        // The sample that leaves joins the released envelope: instant attack, then release.
        const float leavingMagnitude = std::fabs(leaving);
        e = leavingMagnitude > e * release ? leavingMagnitude : e * release;

        enterWindow(window, magnitudes, sampleNumbers, capacity, lookAhead, magnitude);

        // The queue head is the loudest sample due to leave within one look-ahead, so reduction
        // starts before a peak leaves: with a ceiling of 0.891 and a level of 1.2, the leaving
        // sample is scaled by about 0.7425.
        const float level = std::max(magnitudes[window.head], e);
        if (level > ceilingLin) {
            smallest = std::min(smallest, ceilingLin / level);
            // In double, so that a sample at the level leaves at the ceiling, not one step over.
            samples[k] = static_cast<float>(static_cast<double>(leaving) * ceilingLin / level);
        } else {
            samples[k] = leaving;
        }
    }

    if (!garbage && withinLimit(e)) {
        envelope_[c] = e;
        ringPos_[c] = p;
        window_[c] = window;
    } else {
        // An infinite envelope never releases and one of 1e30 takes seconds to: garbage that
        // would mute the channel. It starts afresh, the garbage in its look-ahead with it.
        clearChannel(channel);
    }
    return smallest;
}

void LimiterProcessor::updateReading(float smallestGain) noexcept {
    const float previous = gainReductionDB();
    float reading;
    // A gain of 0.5 reads as about 6.02 dB; the 1e-10 floor keeps log10 finite, and the 0.9 factor
    // lets the reading fall by at most 10% per block, e.g. 6.02, 5.42, 4.88.
    if (smallestGain < 0.999f) reading = std::max(-20.0f * std::log10(std::max(smallestGain, 1e-10f)), 0.9f * previous);
    else reading = std::max(0.9f * previous, 0.0f);
    gainReductionDB_.store(reading, std::memory_order_relaxed);
}

}  // namespace tessaphone::dsp
