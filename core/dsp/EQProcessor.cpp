/*
 * Runs a ten-band equaliser. The configuring thread clamps gains, computes normalised 64-bit
 * coefficients per band and publishes a complete 32-bit filter set. The render thread filters one
 * channel's block in place through the active bands only, using a four-lane kernel or, where the
 * processor reports AVX2, an eight-lane one built from the same included source. Filter state is
 * kept per band and channel, and the render thread clears it after a reset or a sample-rate
 * change, or when a channel's history goes out of bounds.
 */
#include "dsp/EQProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "dsp/CpuFeatures.h"
#include "dsp/DenormalFlush.h"
#include "dsp/EQBandFilter.h"
#include "dsp/SampleGuard.h"

namespace tessaphone::dsp {

namespace {

constexpr std::array<double, 5> kPassThrough{1, 0, 0, 0, 0};

// Four lanes: the x86-64 baseline (SSE2) and other 128-bit vector units.
namespace narrow {

using Vec = float __attribute__((vector_size(16)));
using IVec = std::int32_t __attribute__((vector_size(16)));
constexpr int kWidth = 4;

// The lane shifts in two or three plain SSE2 operations (a general two-vector shuffle takes more).
inline Vec shiftInScalar(float x, Vec v) noexcept {
#if defined(__SSE2__)
    // Shifts every lane up by one and puts x in lane 0: x = 9 and v = {1, 2, 3, 4} give {9, 1, 2,
    // 3}.
    return _mm_move_ss(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)), _mm_set_ss(x));
#else
    return __builtin_shuffle(Vec{x, x, x, x}, v, IVec{3, 4, 5, 6});
#endif
}

inline Vec shiftIn(Vec previous, Vec v) noexcept {
#if defined(__SSE2__)
    // Like shiftInScalar, except that lane 0 takes the last lane of `previous`: previous {5, 6, 7,
    // 8} and v {1, 2, 3, 4} give {8, 1, 2, 3}.
    return _mm_move_ss(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)), _mm_shuffle_ps(previous, previous, 0xff));
#else
    return __builtin_shuffle(previous, v, IVec{3, 4, 5, 6});
#endif
}

#include "dsp/EQWavefront.inc"

}  // namespace narrow

#if defined(__x86_64__)
// Eight lanes, for processors with 256-bit vectors: ten bands in two vectors. The same
// operations lane by lane as the narrow kernel (no fused multiply-add), so the same results.
#pragma GCC push_options
#pragma GCC target("avx2")
namespace wide {

using Vec = float __attribute__((vector_size(32)));
using IVec = std::int32_t __attribute__((vector_size(32)));
constexpr int kWidth = 8;

inline Vec shiftInScalar(float x, Vec v) noexcept {
    return __builtin_shuffle(Vec{} + x, v, IVec{7, 8, 9, 10, 11, 12, 13, 14});
}

inline Vec shiftIn(Vec previous, Vec v) noexcept {
    return __builtin_shuffle(previous, v, IVec{7, 8, 9, 10, 11, 12, 13, 14});
}

#include "dsp/EQWavefront.inc"

}  // namespace wide
#pragma GCC pop_options
#endif

}  // namespace

// The initial filter set has no active bands, so process leaves samples untouched until the first
// publish; a negative channel count becomes 0, which makes every process call return early.
EQProcessor::EQProcessor(double sampleRate, int maxChannels)
    : filters_(processCycle_, std::make_unique<const Filters>()),
      sampleRate_(sampleRate),
      maxChannels_(std::max(maxChannels, 0)),
      delays_(static_cast<size_t>(kEQBandCount) * static_cast<size_t>(maxChannels_)) {
    for (int i = 0; i < kEQBandCount; ++i) {
        bands_[static_cast<size_t>(i)] = fixedEQBand(i, 0.0f);
        coefficients_[static_cast<size_t>(i)] = kPassThrough;
    }
}

void EQProcessor::calculateCoefficients(int band) {
    const EQBand& b = bands_[static_cast<size_t>(band)];
    auto& out = coefficients_[static_cast<size_t>(band)];
    if (!b.isActive()) {
        out = kPassThrough;
        return;
    }
    const EQBandFilter f = eqBandFilter(b, sampleRate_);
    // Stored as b0, b1, b2, a1, a2, all divided by a0, which is the order kPassThrough uses.
    out = {f.b0 / f.a0, f.b1 / f.a0, f.b2 / f.a0, f.a1 / f.a0, f.a2 / f.a0};
}

void EQProcessor::publishFilters() {
    auto next = std::make_unique<Filters>();
    for (int i = 0; i < kEQBandCount; ++i) {
        const auto& c = coefficients_[static_cast<size_t>(i)];
        next->bands[static_cast<size_t>(i)] =
            BiquadCoefficients<float>{static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                                      static_cast<float>(c[3]), static_cast<float>(c[4])};
        // Bands enter `active` in ascending order: if only bands 2 and 7 are beyond the threshold,
        // active is {2, 7} with a count of 2.
        if (bands_[static_cast<size_t>(i)].isActive()) next->active[static_cast<size_t>(next->activeCount++)] = i;
    }
    flat_.store(next->activeCount == 0, std::memory_order_relaxed);
    filters_.publish(std::move(next));
}

void EQProcessor::setGain(int band, float gain) {
    if (band < 0 || band >= kEQBandCount) return;
    // A request of 20 dB becomes 12; only this band is recomputed, but the whole set is published
    // again.
    bands_[static_cast<size_t>(band)].gain = std::clamp(gain, -maxGainDB, maxGainDB);
    calculateCoefficients(band);
    publishFilters();
}

void EQProcessor::setAllGains(std::span<const float> gains) {
    const size_t n = std::min(gains.size(), static_cast<size_t>(kEQBandCount));
    for (size_t i = 0; i < n; ++i) bands_[i].gain = std::clamp(gains[i], -maxGainDB, maxGainDB);
    recalculateAllCoefficients();
}

void EQProcessor::apply(const EQPreset& preset) { setAllGains(preset.gains); }

EQPreset EQProcessor::currentPreset() const {
    std::vector<float> gains;
    gains.reserve(kEQBandCount);
    for (const auto& band : bands_) gains.push_back(band.gain);
    return EQPreset(std::move(gains));
}

void EQProcessor::recalculateAllCoefficients() {
    for (int i = 0; i < kEQBandCount; ++i) calculateCoefficients(i);
    publishFilters();
}

void EQProcessor::reset() {
    for (auto& band : bands_) band.gain = 0.0f;
    recalculateAllCoefficients();
    // The delay lines belong to the render thread, so they are cleared there at its next process
    // call rather than here.
    resetPending_.store(true, std::memory_order_release);
}

void EQProcessor::updateSampleRate(double rate) {
    if (!(rate > 0.0)) return;
    sampleRate_ = rate;
    recalculateAllCoefficients();
    resetPending_.store(true, std::memory_order_release);
}

void EQProcessor::process(float* samples, int count, int channel) noexcept {
    if (channel < 0 || channel >= maxChannels_ || count < 1 || samples == nullptr) return;
    RenderCycle::Scope cycle(processCycle_);
    // The plain load keeps the usual case free of a read-modify-write; the exchange lets exactly
    // one call claim the request, and its acquire pairs with the release store.
    if (resetPending_.load(std::memory_order_relaxed) && resetPending_.exchange(false, std::memory_order_acquire))
        std::fill(delays_.begin(), delays_.end(), BiquadState<float>{});
    const Filters& filters = *filters_.get();
    if (filters.activeCount == 0) return;
    DenormalFlush flush;

    const int n = std::min(count, maxBlock);
    const BiquadCoefficients<float>* c[kEQBandCount];
    BiquadState<float>* s[kEQBandCount];
    for (int i = 0; i < filters.activeCount; ++i) {
        const auto band = static_cast<size_t>(filters.active[static_cast<size_t>(i)]);
        c[i] = &filters.bands[band];
        // Only the active bands are gathered, packed at the front of c and s: with 2 channels,
        // band 7 of channel 1 uses delays_[7 × 2 + 1], which is delays_[15].
        s[i] = &delays_[band * static_cast<size_t>(maxChannels_) + static_cast<size_t>(channel)];
    }
    const int active = filters.activeCount;
#if defined(__x86_64__)
    if (cpuHasAvx2()) wide::runCascade(c, s, active, samples, n);
    else
#endif
        narrow::runCascade(c, s, active, samples, n);

    // Garbage in the signal stays in the history for good (a NaN never decays): this channel's
    // filters start afresh, every band, as each fed the next.
    for (int i = 0; i < active; ++i) {
        if (historyWithinLimit(*s[i])) continue;
        // Inactive bands are cleared too, and the loop stops after the first bad history, since
        // one reset covers the whole channel.
        for (int band = 0; band < kEQBandCount; ++band)
            delays_[static_cast<size_t>(band) * static_cast<size_t>(maxChannels_) + static_cast<size_t>(channel)] = {};
        break;
    }
}

}  // namespace tessaphone::dsp
