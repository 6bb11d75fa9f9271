#include "dsp/NormalizationProcessor.h"

#include <algorithm>
#include <cmath>

#include "dsp/DenormalFlush.h"
#include "dsp/SampleGuard.h"

namespace tessaphone::dsp {

namespace {

// K-weighting of ITU-R BS.1770 for 48 kHz, used unchanged at every rate.
constexpr BiquadCoefficients<float> kStage1{1.5351249f, -2.6916962f, 1.1983929f, -1.6906593f, 0.7324808f};
constexpr BiquadCoefficients<float> kStage2{1.0f, -2.0f, 1.0f, -1.9900475f, 0.9900723f};

}  // namespace

NormalizationProcessor::NormalizationProcessor(double sampleRate)
    : kWeightScratch_(maxScratchSize, 0.0f),
      windowSizeInSamples_(static_cast<int>(std::floor(sampleRate * 0.4))),
      sampleRate_(sampleRate) {}

void NormalizationProcessor::reset() noexcept { resetPending_.store(true, std::memory_order_release); }

void NormalizationProcessor::clearState() noexcept {
    gain_ = 1.0f;
    target_ = 1.0f;
    rmsAccumulator_ = 0.0f;
    sampleCount_ = 0;
    kWeightDelayStage1_ = {};
    kWeightDelayStage2_ = {};
    currentGainDB_.store(0.0f, std::memory_order_relaxed);
    currentGainLinear_.store(1.0f, std::memory_order_relaxed);
    targetGainLinear_.store(1.0f, std::memory_order_relaxed);
}

// Both K-weighting sections in one pass (the second filters each output of the first as it
// appears, so their recursions overlap), with four partial sums of squares. Each recursion sums
// its previous output last, so that it waits on one product per sample.
float NormalizationProcessor::kWeightedSumOfSquares(const float* samples, int count) noexcept {
    BiquadState<float> a = kWeightDelayStage1_;
    BiquadState<float> b = kWeightDelayStage2_;
    float* weighted = kWeightScratch_.data();
    for (int k = 0; k < count; ++k) {
        const float x = samples[k];
        const float ya = kStage1.b0 * x + kStage1.b1 * a.x1 + kStage1.b2 * a.x2 - kStage1.a2 * a.y2 - kStage1.a1 * a.y1;
        a = {x, a.x1, ya, a.y1};
        const float yb = kStage2.b0 * ya + kStage2.b1 * b.x1 + kStage2.b2 * b.x2 - kStage2.a2 * b.y2 - kStage2.a1 * b.y1;
        b = {ya, b.x1, yb, b.y1};
        weighted[k] = yb;
    }
    kWeightDelayStage1_ = a;
    kWeightDelayStage2_ = b;
    float sums[4] = {0, 0, 0, 0};
    int k = 0;
    for (; k + 4 <= count; k += 4)
        for (int lane = 0; lane < 4; ++lane) sums[lane] += weighted[k + lane] * weighted[k + lane];
    for (; k < count; ++k) sums[0] += weighted[k] * weighted[k];
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

void NormalizationProcessor::closeWindow() noexcept {
    const float meanSquare = rmsAccumulator_ / static_cast<float>(sampleCount_);
    const float rms = std::sqrt(std::max(meanSquare, 1e-20f));
    const float level = 20.0f * std::log10(std::max(rms, 1e-10f));
    const float limit = maxCorrectionDB();
    const float correction = std::clamp(targetLUFS() - level, -limit, limit);
    target_ = std::pow(10.0f, correction / 20.0f);
    targetGainLinear_.store(target_, std::memory_order_relaxed);
    currentGainDB_.store(correction, std::memory_order_relaxed);
    rmsAccumulator_ = 0.0f;
    sampleCount_ = 0;
}

void NormalizationProcessor::process(float* samples, int count, int channel) noexcept {
    if (!enabled() || count < 1 || samples == nullptr) return;
    if (resetRequested()) {
        // The neutral readings are in place before the request is cleared, so a reader never
        // sees the request gone and a reading from before it.
        clearState();
        resetPending_.store(false, std::memory_order_release);
    }
    DenormalFlush flush;

    if (channel == 0) {
        const int measured = std::min(count, maxScratchSize);
        const float sum = kWeightedSumOfSquares(samples, measured);
        const bool clean = historyWithinLimit(kWeightDelayStage1_) && historyWithinLimit(kWeightDelayStage2_);
        if (clean && std::isfinite(sum)) {
            rmsAccumulator_ += sum;
            sampleCount_ += measured;
            if (sampleCount_ >= windowSizeInSamples_) closeWindow();
        } else {
            // Garbage would make the window's level NaN or infinite, and with it the gain: the
            // block is left out of the window and the weighting filters start afresh.
            kWeightDelayStage1_ = {};
            kWeightDelayStage2_ = {};
        }
    }

    const float step = std::pow(10.0f, static_cast<float>(maxDBPerSecond * count / sampleRate_) / 20.0f);
    float g = gain_;
    const float t = target_;
    if (std::fabs(g - t) > 0.001f) {
        const float ratio = g <= 1e-10f ? t / 1e-10f : t / g;
        if (ratio > step) g *= step;
        else if (ratio < 1.0f / step) g /= step;
        else g = t;
        gain_ = g;
        currentGainLinear_.store(g, std::memory_order_relaxed);
        if (channel == 0) currentGainDB_.store(g <= 1e-10f ? -120.0f : 20.0f * std::log10(g), std::memory_order_relaxed);
    }

    if (std::fabs(g - 1.0f) > 0.001f)
        for (int k = 0; k < count; ++k) samples[k] *= g;
}

}  // namespace tessaphone::dsp
