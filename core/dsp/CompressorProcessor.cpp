#include "dsp/CompressorProcessor.h"

#include <algorithm>
#include <cmath>

#include "dsp/DenormalFlush.h"

namespace tessaphone::dsp {

namespace {

constexpr float kKneeWidthDB = 3.0f;
constexpr float kLog2ToDBPeak = 6.0206f;   // 20·log10(2)
constexpr float kLog2ToDBRms = 3.0103f;    // 10·log10(2)
constexpr float kDBToLog2 = 0.16609640474f;  // log2(10)/20: 10^(g/20) = 2^(g·this)

float smoothingCoefficient(float milliseconds, double sampleRate) {
    const double samples = static_cast<double>(milliseconds) / 1000.0 * sampleRate;
    return static_cast<float>(samples >= 1.0 ? std::exp(-1.0 / samples) : std::exp(-1.0));
}

// Butterworth sections (Q = 1/√2); two of them in series make a Linkwitz-Riley crossover of
// 4th order, whose low and high outputs add up to the input at every frequency.
void crossoverSections(double frequency, double sampleRate, BiquadCoefficients<double>& lowPass,
                       BiquadCoefficients<double>& highPass) {
    const double w0 = 6.283185307179586 * frequency / sampleRate;
    const double s = std::sin(w0);
    const double c = std::cos(w0);
    const double alpha = s / 1.4142135623730951;
    const double a0 = 1.0 + alpha;
    lowPass = {((1.0 - c) / 2.0) / a0, (1.0 - c) / a0, ((1.0 - c) / 2.0) / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
    highPass = {((1.0 + c) / 2.0) / a0, -(1.0 + c) / a0, ((1.0 + c) / 2.0) / a0, -2.0 * c / a0, (1.0 - alpha) / a0};
}

}  // namespace

CompressorProcessor::CompressorProcessor(double sampleRate, int maxChannels, int maxBufferSize)
    : parameters_(processCycle_),
      sampleRate_(sampleRate),
      maxChannels_(std::max(maxChannels, 0)),
      maxBufferSize_(std::max(maxBufferSize, 0)) {
    const auto& off = CompressorPreset::off().bands;
    std::copy_n(off.begin(), bandCount, settings_.begin());
    const auto channels = static_cast<size_t>(maxChannels_);
    lpDelays_.resize(2 * 2 * channels);
    hpDelays_.resize(2 * 2 * channels);
    envelopes_.assign(bandCount * channels, 0.0f);
    lookaheadBuffers_.assign(bandCount * channels * maxLookaheadSamples, 0.0f);
    lookaheadWriteIdx_.assign(bandCount * channels, 0);
    for (auto* scratch : {&scratchLow_, &scratchMid_, &scratchHigh_, &scratchTemp_})
        scratch->assign(static_cast<size_t>(maxBufferSize_), 0.0f);
    for (auto& reading : gainReduction_) reading.store(0.0f, std::memory_order_relaxed);
    publishParameters();
}

CompressorProcessor::Parameters CompressorProcessor::buildParameters() const {
    Parameters p;
    for (size_t x = 0; x < 2; ++x) crossoverSections(crossoverFreqs[x], sampleRate_, p.lowPass[x], p.highPass[x]);
    for (size_t b = 0; b < bandCount; ++b) {
        const CompressorBandSettings& s = settings_[b];
        BandParameters& band = p.bands[b];
        band.threshold = s.threshold;
        band.ratio = s.ratio;
        band.rms = s.detectionMode == DetectionMode::rms;
        band.compresses = s.ratio > kCompressorOnRatio;
        band.attackCoeff = smoothingCoefficient(s.attackMs, sampleRate_);
        band.releaseCoeff = smoothingCoefficient(s.releaseMs, sampleRate_);
        const float makeupDB =
            band.compresses && s.autoMakeup ? -0.5f * (1.0f - 1.0f / s.ratio) * s.threshold : s.makeupGain;
        band.makeupLinear = std::pow(10.0f, makeupDB / 20.0f);
        const float lookahead = std::max(s.lookaheadMs, 0.0f) / 1000.0f * static_cast<float>(sampleRate_);
        band.lookaheadSamples = std::min(static_cast<int>(lookahead), maxLookaheadSamples - 1);
        // Below this detector value the level is certainly under the knee (a margin keeps values
        // near the edge on the exact path).
        const float kneeStartDB = s.threshold - kKneeWidthDB / 2.0f;
        // A silent detector reads −120 dB, which may lie above a threshold that low.
        band.kneeStartDetector =
            kneeStartDB <= -120.0f ? 0.0f : std::pow(10.0f, kneeStartDB / (band.rms ? 10.0f : 20.0f)) * 0.999f;
        p.on = p.on || s.ratio >= kCompressorOnRatio;
    }
    return p;
}

void CompressorProcessor::publishParameters() {
    auto next = std::make_unique<const Parameters>(buildParameters());
    off_.store(!next->on, std::memory_order_relaxed);
    parameters_.publish(std::move(next));
}

void CompressorProcessor::apply(const CompressorPreset& preset) {
    if (preset.bands.size() != static_cast<size_t>(bandCount)) return;
    std::copy(preset.bands.begin(), preset.bands.end(), settings_.begin());
    publishParameters();
}

void CompressorProcessor::setBand(int index, const CompressorBandSettings& settings) {
    if (index < 0 || index >= bandCount) return;
    settings_[static_cast<size_t>(index)] = settings;
    publishParameters();
}

CompressorPreset CompressorProcessor::currentPreset() const {
    return CompressorPreset{std::vector<CompressorBandSettings>(settings_.begin(), settings_.end())};
}

void CompressorProcessor::updateSampleRate(double rate) {
    if (!(rate > 0.0)) return;
    sampleRate_ = rate;
    publishParameters();
    for (auto& reading : gainReduction_) reading.store(0.0f, std::memory_order_relaxed);
    resetPending_.store(true, std::memory_order_release);
}

float CompressorProcessor::gainReduction(int band) const noexcept {
    if (band < 0 || band >= bandCount) return 0.0f;
    return gainReduction_[static_cast<size_t>(band)].load(std::memory_order_relaxed);
}

void CompressorProcessor::setGainReduction(int band, float decibels) noexcept {
    if (band < 0 || band >= bandCount) return;
    gainReduction_[static_cast<size_t>(band)].store(decibels, std::memory_order_relaxed);
}

void CompressorProcessor::applyPendingReset() noexcept {
    if (!resetPending_.load(std::memory_order_relaxed) || !resetPending_.exchange(false, std::memory_order_acquire))
        return;
    std::fill(lpDelays_.begin(), lpDelays_.end(), BiquadState<double>{});
    std::fill(hpDelays_.begin(), hpDelays_.end(), BiquadState<double>{});
    std::fill(envelopes_.begin(), envelopes_.end(), 0.0f);
    std::fill(lookaheadBuffers_.begin(), lookaheadBuffers_.end(), 0.0f);
    std::fill(lookaheadWriteIdx_.begin(), lookaheadWriteIdx_.end(), 0);
    for (auto& reading : gainReduction_) reading.store(0.0f, std::memory_order_relaxed);
}

size_t CompressorProcessor::stateIndex(int crossover, int section, int channel) const noexcept {
    return (static_cast<size_t>(crossover) * 2 + static_cast<size_t>(section)) * static_cast<size_t>(maxChannels_) +
           static_cast<size_t>(channel);
}

void CompressorProcessor::split(const Parameters& p, const float* input, float* low, float* high, int crossover,
                                int channel, int count) noexcept {
    const auto x = static_cast<size_t>(crossover);
    // Each path reads the untouched input; its second section runs in place on its own output.
    runBiquad(p.lowPass[x], lpDelays_[stateIndex(crossover, 0, channel)], input, low, count);
    runBiquad(p.lowPass[x], lpDelays_[stateIndex(crossover, 1, channel)], low, low, count);
    runBiquad(p.highPass[x], hpDelays_[stateIndex(crossover, 0, channel)], input, high, count);
    runBiquad(p.highPass[x], hpDelays_[stateIndex(crossover, 1, channel)], high, high, count);
}

void CompressorProcessor::compress(const BandParameters& p, int band, float* buffer, int count,
                                   int channel) noexcept {
    if (!p.compresses) return;
    const size_t slot = static_cast<size_t>(band) * static_cast<size_t>(maxChannels_) + static_cast<size_t>(channel);
    float e = envelopes_[slot];
    int w = lookaheadWriteIdx_[slot];
    float* ring = lookaheadBuffers_.data() + slot * maxLookaheadSamples;
    const int lookahead = p.lookaheadSamples;
    const float attack = p.attackCoeff;
    const float release = p.releaseCoeff;
    const float threshold = p.threshold;
    const float slope = 1.0f / p.ratio;
    const float makeup = p.makeupLinear;
    const float kneeStart = p.kneeStartDetector;
    const float toDB = p.rms ? kLog2ToDBRms : kLog2ToDBPeak;
    const float floor = p.rms ? 1e-20f : 1e-10f;
    const float halfKnee = kKneeWidthDB / 2.0f;
    float largest = 0.0f;

    for (int k = 0; k < count; ++k) {
        const float v = buffer[k];
        const float d = p.rms ? v * v : std::fabs(v);
        const float coefficient = d > e ? attack : release;
        e = coefficient * e + (1.0f - coefficient) * d;

        float factor = makeup;
        if (e >= kneeStart) {
            const float level = e > floor ? toDB * std::log2(e) : -120.0f;
            float change = 0.0f;
            if (level > threshold + halfKnee) {
                change = threshold + (level - threshold) * slope - level;
            } else if (level >= threshold - halfKnee) {
                const float over = level - threshold + halfKnee;
                change = (slope - 1.0f) * over * over / (2.0f * kKneeWidthDB);
            }
            largest = std::max(largest, -change);
            factor = makeup * std::exp2(change * kDBToLog2);
        }

        float leaving = v;
        if (lookahead > 0) {
            int from = w - lookahead;
            if (from < 0) from += maxLookaheadSamples;
            leaving = ring[from];
            ring[w] = v;
            if (++w == maxLookaheadSamples) w = 0;
        }
        buffer[k] = leaving * factor;
    }

    envelopes_[slot] = e;
    lookaheadWriteIdx_[slot] = w;
    auto& reading = gainReduction_[static_cast<size_t>(band)];
    reading.store(std::max(0.9f * reading.load(std::memory_order_relaxed), largest), std::memory_order_relaxed);
}

void CompressorProcessor::splitBands(const float* input, float* low, float* high, int crossover, int channel,
                                     int count) noexcept {
    if (crossover < 0 || crossover > 1 || channel < 0 || channel >= maxChannels_ || count < 1) return;
    RenderCycle::Scope cycle(processCycle_);
    applyPendingReset();
    DenormalFlush flush;
    split(*parameters_.get(), input, low, high, crossover, channel, count);
}

void CompressorProcessor::compressBand(int band, float* buffer, int count, int channel) noexcept {
    if (band < 0 || band >= bandCount || channel < 0 || channel >= maxChannels_ || count < 1) return;
    RenderCycle::Scope cycle(processCycle_);
    applyPendingReset();
    DenormalFlush flush;
    compress(parameters_.get()->bands[static_cast<size_t>(band)], band, buffer, count, channel);
}

void CompressorProcessor::process(float* samples, int count, int channel) noexcept {
    if (channel < 0 || channel >= maxChannels_ || count < 1 || count > maxBufferSize_ || samples == nullptr) return;
    RenderCycle::Scope cycle(processCycle_);
    const Parameters& p = *parameters_.get();
    if (!p.on) return;
    applyPendingReset();
    DenormalFlush flush;

    float* low = scratchLow_.data();
    float* mid = scratchMid_.data();
    float* high = scratchHigh_.data();
    float* above = scratchTemp_.data();
    split(p, samples, low, above, 0, channel, count);
    split(p, above, mid, high, 1, channel, count);
    compress(p.bands[0], 0, low, count, channel);
    compress(p.bands[1], 1, mid, count, channel);
    compress(p.bands[2], 2, high, count, channel);
    for (int k = 0; k < count; ++k) samples[k] = low[k] + mid[k] + high[k];
}

}  // namespace tessaphone::dsp
