#include "dsp/EQProcessor.h"

#include <algorithm>
#include <cmath>

#include "dsp/DenormalFlush.h"

namespace tessaphone::dsp {

namespace {

constexpr std::array<double, 5> kPassThrough{1, 0, 0, 0, 0};

// Runs N active bands in cascade, sample by sample, so that the recursions of neighbouring
// bands overlap in the pipeline instead of each band waiting on its own feedback alone.
template <int N>
void runCascade(const BiquadCoefficients<float>* const* c, BiquadState<float>* const* s, float* samples,
                int n) noexcept {
    float x1[N], x2[N], y1[N], y2[N];
    for (int b = 0; b < N; ++b) {
        x1[b] = s[b]->x1;
        x2[b] = s[b]->x2;
        y1[b] = s[b]->y1;
        y2[b] = s[b]->y2;
    }
    for (int k = 0; k < n; ++k) {
        float x = samples[k];
        for (int b = 0; b < N; ++b) {
            const float y = c[b]->b0 * x + c[b]->b1 * x1[b] + c[b]->b2 * x2[b] - c[b]->a1 * y1[b] - c[b]->a2 * y2[b];
            x2[b] = x1[b];
            x1[b] = x;
            y2[b] = y1[b];
            y1[b] = y;
            x = y;
        }
        samples[k] = x;
    }
    for (int b = 0; b < N; ++b) *s[b] = BiquadState<float>{x1[b], x2[b], y1[b], y2[b]};
}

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
    int done = 0;
    for (; filters.activeCount - done >= 4; done += 4) runCascade<4>(c + done, s + done, samples, n);
    switch (filters.activeCount - done) {
    case 3: runCascade<3>(c + done, s + done, samples, n); break;
    case 2: runCascade<2>(c + done, s + done, samples, n); break;
    case 1: runCascade<1>(c + done, s + done, samples, n); break;
    default: break;
    }
}

}  // namespace tessaphone::dsp
