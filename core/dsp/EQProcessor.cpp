#include "dsp/EQProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <emmintrin.h>

#include "dsp/DenormalFlush.h"

namespace tessaphone::dsp {

namespace {

constexpr std::array<double, 5> kPassThrough{1, 0, 0, 0, 0};

using Float4 = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

// {first[0], v[0], v[1], v[2]}: a shift by one lane in two plain SSE2 operations (a general
// two-vector shuffle takes several).
inline Float4 shiftIn(Float4 first, Float4 v) noexcept {
    return _mm_move_ss(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)), first);
}

// Runs the active bands in cascade as a wavefront: the bands sit in the last vector lanes, band
// by band, and at step t lane j filters sample t − 2j, whose input is what lane j − 1 produced
// two steps earlier. One step thus advances every band at once, four bands per vector
// operation, and the bands no longer wait on each other's feedback; the lag of two steps per
// lane takes the hand-over from lane to lane off the critical path, which is left with each
// lane's own feedback (y1 enters last). Lanes in front of the first band pass their input on
// unchanged, so that the cascade's output is always the very last lane. Each lane computes the
// direct-form-I recursion y = b0·x + b1·x1 + b2·x2 − a2·y2 − a1·y1 in 32-bit arithmetic.
template <int Groups>
class Wavefront {
public:
    static constexpr int kLanes = 4 * Groups;
    static constexpr int kLag = 2;  // steps between neighbouring lanes

    Wavefront(const BiquadCoefficients<float>* const* coefficients, BiquadState<float>* const* states, int active)
        : states_(states), first_(kLanes - active) {
        for (int lane = 0; lane < kLanes; ++lane) {
            const int g = lane / 4, l = lane % 4, band = lane - first_;
            const BiquadCoefficients<float> c = band >= 0 ? *coefficients[band] : BiquadCoefficients<float>{};
            const BiquadState<float> st = band >= 0 ? *states[band] : BiquadState<float>{};
            b0_[g][l] = c.b0;
            b1_[g][l] = c.b1;
            b2_[g][l] = c.b2;
            a1_[g][l] = c.a1;
            a2_[g][l] = c.a2;
            x1_[g][l] = st.x1;
            x2_[g][l] = st.x2;
            y1_[g][l] = st.y1;
            y2_[g][l] = st.y2;
            lag_[g][l] = kLag * lane;
        }
    }

    void run(float* samples, int n) noexcept {
        const int total = n + kLag * (kLanes - 1);
        const int steadyBegin = std::min(kLag * (kLanes - 1), total);
        const int steadyEnd = std::max(steadyBegin, n);
        steps<true>(samples, n, 0, steadyBegin);
        steps<false>(samples, n, steadyBegin, steadyEnd);
        steps<true>(samples, n, steadyEnd, total);
        for (int lane = first_; lane < kLanes; ++lane) {
            const int g = lane / 4, l = lane % 4;
            *states_[lane - first_] = BiquadState<float>{x1_[g][l], x2_[g][l], y1_[g][l], y2_[g][l]};
        }
    }

private:
    // Steps [from, to). The vectors are copied into locals so that they live in registers.
    template <bool Masked>
    void steps(float* samples, int n, int from, int to) noexcept {
        if (from >= to) return;
        Float4 b0[Groups], b1[Groups], b2[Groups], a1[Groups], a2[Groups];
        Float4 x1[Groups], x2[Groups], y1[Groups], y2[Groups];
        Float4 p1[Groups], p2[Groups];
        Int4 lags[Groups];
#pragma GCC unroll 4
        for (int g = 0; g < Groups; ++g) {
            b0[g] = b0_[g], b1[g] = b1_[g], b2[g] = b2_[g], a1[g] = a1_[g], a2[g] = a2_[g];
            x1[g] = x1_[g], x2[g] = x2_[g], y1[g] = y1_[g], y2[g] = y2_[g];
            p1[g] = p1_[g], p2[g] = p2_[g];
            lags[g] = lag_[g];
        }
        for (int t = from; t < to; ++t) {
            const float x = t < n ? samples[t] : 0.0f;
            // Lane j takes what lane j − 1 computed two steps ago. While every lane advances that
            // is its y2; at the ends of the block, where some lanes stand still, the raw results
            // of the last two steps (p1, p2) are carried instead.
            Float4 before[Groups];
#pragma GCC unroll 4
            for (int g = 0; g < Groups; ++g) before[g] = Masked ? p2[g] : y2[g];
            Float4 in[Groups];
            in[0] = shiftIn(_mm_set_ss(x), before[0]);
#pragma GCC unroll 4
            for (int g = 1; g < Groups; ++g)
                in[g] = shiftIn(_mm_shuffle_ps(before[g - 1], before[g - 1], 0xff), before[g]);
#pragma GCC unroll 4
            for (int g = 0; g < Groups; ++g) {
                const Float4 y = b0[g] * in[g] + b1[g] * x1[g] + b2[g] * x2[g] - a2[g] * y2[g] - a1[g] * y1[g];
                if constexpr (Masked) {
                    p2[g] = p1[g];
                    p1[g] = y;
                    // Only lanes whose sample t − 2·lane lies in the block advance.
                    const Int4 live = (lags[g] <= t) & (lags[g] > t - n);
                    x2[g] = live ? x1[g] : x2[g];
                    x1[g] = live ? in[g] : x1[g];
                    y2[g] = live ? y1[g] : y2[g];
                    y1[g] = live ? y : y1[g];
                } else {
                    x2[g] = x1[g];
                    x1[g] = in[g];
                    y2[g] = y1[g];
                    y1[g] = y;
                }
            }
            const int out = t - kLag * (kLanes - 1);
            if (out >= 0) samples[out] = y1[Groups - 1][3];
        }
#pragma GCC unroll 4
        for (int g = 0; g < Groups; ++g) {
            x1_[g] = x1[g], x2_[g] = x2[g], y1_[g] = y1[g], y2_[g] = y2[g];
            p1_[g] = Masked ? p1[g] : y1[g];
            p2_[g] = Masked ? p2[g] : y2[g];
        }
    }

    BiquadState<float>* const* states_;
    int first_;
    Float4 b0_[Groups], b1_[Groups], b2_[Groups], a1_[Groups], a2_[Groups];
    Float4 x1_[Groups], x2_[Groups], y1_[Groups], y2_[Groups];
    Float4 p1_[Groups] = {}, p2_[Groups] = {};  // results of the last two steps, all lanes
    Int4 lag_[Groups];
};

}  // namespace

EQProcessor::EQProcessor(double sampleRate, int maxChannels)
    : filters_(processCycle_, std::make_unique<const Filters>()),
      sampleRate_(sampleRate),
      maxChannels_(std::max(maxChannels, 0)),
      delays_(static_cast<size_t>(kEQBandCount) * static_cast<size_t>(maxChannels_)) {
    for (int i = 0; i < kEQBandCount; ++i) {
        const bool shelf = i == 0 || i == kEQBandCount - 1;
        const EQBandType type = i == 0 ? EQBandType::lowShelf
                                : i == kEQBandCount - 1 ? EQBandType::highShelf
                                                        : EQBandType::peaking;
        bands_[static_cast<size_t>(i)] = EQBand{0.0f, kEQFrequencies[static_cast<size_t>(i)], shelf ? 0.707f : 1.4f, type};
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
    const double A = std::pow(10.0, static_cast<double>(b.gain) / 40.0);
    const double w0 = 6.283185307179586 * static_cast<double>(b.frequency) / sampleRate_;
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    const double alpha = s / (2.0 * static_cast<double>(b.q));
    double b0, b1, b2, a0, a1, a2;
    switch (b.type) {
    case EQBandType::lowShelf: {
        const double beta = 2.0 * std::sqrt(A) * alpha;
        b0 = A * ((A + 1) - (A - 1) * c + beta);
        b1 = 2 * A * ((A - 1) - (A + 1) * c);
        b2 = A * ((A + 1) - (A - 1) * c - beta);
        a0 = (A + 1) + (A - 1) * c + beta;
        a1 = -2 * ((A - 1) + (A + 1) * c);
        a2 = (A + 1) + (A - 1) * c - beta;
        break;
    }
    case EQBandType::highShelf: {
        const double beta = 2.0 * std::sqrt(A) * alpha;
        b0 = A * ((A + 1) + (A - 1) * c + beta);
        b1 = -2 * A * ((A - 1) + (A + 1) * c);
        b2 = A * ((A + 1) + (A - 1) * c - beta);
        a0 = (A + 1) - (A - 1) * c + beta;
        a1 = 2 * ((A - 1) - (A + 1) * c);
        a2 = (A + 1) - (A - 1) * c - beta;
        break;
    }
    case EQBandType::peaking:
    default:
        b0 = 1 + alpha * A;
        b1 = -2 * c;
        b2 = 1 - alpha * A;
        a0 = 1 + alpha / A;
        a1 = -2 * c;
        a2 = 1 - alpha / A;
        break;
    }
    out = {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

void EQProcessor::publishFilters() {
    auto next = std::make_unique<Filters>();
    for (int i = 0; i < kEQBandCount; ++i) {
        const auto& c = coefficients_[static_cast<size_t>(i)];
        next->bands[static_cast<size_t>(i)] = BiquadCoefficients<float>{
            static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), static_cast<float>(c[3]),
            static_cast<float>(c[4])};
        if (bands_[static_cast<size_t>(i)].isActive()) next->active[static_cast<size_t>(next->activeCount++)] = i;
    }
    flat_.store(next->activeCount == 0, std::memory_order_relaxed);
    filters_.publish(std::move(next));
}

void EQProcessor::setGain(int band, float gain) {
    if (band < 0 || band >= kEQBandCount) return;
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
        s[i] = &delays_[band * static_cast<size_t>(maxChannels_) + static_cast<size_t>(channel)];
    }
    const int active = filters.activeCount;
    if (active <= 4)
        Wavefront<1>(c, s, active).run(samples, n);
    else if (active <= 8)
        Wavefront<2>(c, s, active).run(samples, n);
    else
        Wavefront<3>(c, s, active).run(samples, n);
}

}  // namespace tessaphone::dsp
