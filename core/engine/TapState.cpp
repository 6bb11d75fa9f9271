/*
 * Builds a tap's record and manages its processing stages from the main thread. It sizes the
 * callback's scratch, resets the callback's readings, and creates stages at the record's rate and
 * channel count. On a rate change it retunes some stages and rebuilds the others, publishing each
 * new stage through its hand-over. Replaced stages stay alive until collectRetired frees them,
 * once no render cycle can still use them.
 */
#include "engine/TapState.h"

#include <algorithm>

namespace tessaphone::engine {

TapState::TapState(platform::ProcessID pid_, platform::AudioObjectID audioObjectID_, platform::AudioObjectID tapID_,
                   std::string tapUUID_, platform::AudioObjectID mixDeviceID_)
    : pid(pid_),
      audioObjectID(audioObjectID_),
      tapID(tapID_),
      tapUUID(std::move(tapUUID_)),
      mixDeviceID(mixDeviceID_),
      channelScratch(kChannelScratchFrames, 0.0f) {}

TapState::~TapState() = default;

void TapState::resetReadings() {
    peakLevel.store(0.0f, std::memory_order_relaxed);
    rmsLevel.store(0.0f, std::memory_order_relaxed);
    callbackCount.store(0, std::memory_order_relaxed);
    lastPollCallbackCount.store(0, std::memory_order_relaxed);
    diagInPeak.store(0.0f, std::memory_order_relaxed);
    firstCycleReady.store(false, std::memory_order_relaxed);
}

namespace {

// Compressor buffers are sized for the largest block the layer delivers per channel.
constexpr int kCompressorMaxBufferSize = 4096;

}  // namespace

std::unique_ptr<dsp::EQProcessor> TapState::makeEqualiser() const {
    // At least two channels, so a mono tap still gets a stereo equaliser.
    return std::make_unique<dsp::EQProcessor>(sampleRate, std::max(channels, 2));
}

std::unique_ptr<dsp::CompressorProcessor> TapState::makeCompressor() const {
    return std::make_unique<dsp::CompressorProcessor>(sampleRate, 2, kCompressorMaxBufferSize);
}

std::unique_ptr<dsp::LimiterProcessor> TapState::makeLimiter() const {
    return std::make_unique<dsp::LimiterProcessor>(sampleRate, 2);
}

std::unique_ptr<dsp::NormalizationProcessor> TapState::makeNormalizer() const {
    return std::make_unique<dsp::NormalizationProcessor>(sampleRate);
}

std::unique_ptr<dsp::CrossfeedProcessor> TapState::makeCrossfeed() const {
    return std::make_unique<dsp::CrossfeedProcessor>(sampleRate);
}

void TapState::adoptSampleRate(double rate) {
    // An exact match returns at once, so a repeated report of the same rate rebuilds nothing.
    if (rate == sampleRate) return;
    sampleRate = rate;
    // The equaliser and the compressor recompute their filters; the other stages size their
    // delays by the rate, so they are made anew with their settings.
    if (auto* current = eqProcessor.current()) current->updateSampleRate(rate);
    if (auto* current = compressor.current()) current->updateSampleRate(rate);
    // A stage is rebuilt only when one is published; a null current() leaves the slot empty. The
    // replaced stage is freed later by collectRetired, once no cycle can be inside it.
    if (const auto* current = limiter.current()) {
        auto rebuilt = makeLimiter();
        rebuilt->setCeiling(current->ceiling());
        rebuilt->setEnabled(current->enabled());
        limiter.publish(std::move(rebuilt));
    }
    if (const auto* current = normalizer.current()) {
        auto rebuilt = makeNormalizer();
        rebuilt->setTargetLUFS(current->targetLUFS());
        rebuilt->setMaxCorrectionDB(current->maxCorrectionDB());
        rebuilt->setEnabled(current->enabled());
        normalizer.publish(std::move(rebuilt));
    }
    if (const auto* current = crossfeed.current()) {
        auto rebuilt = makeCrossfeed();
        rebuilt->setAmount(current->amount());
        crossfeed.publish(std::move(rebuilt));
    }
    // The recorders are kept and only told the new rate, since the callback reads their pointers
    // without a hand-over.
    if (recorder) recorder->setSampleRate(rate);
    if (dryRecorder) dryRecorder->setSampleRate(rate);
}

void TapState::collectRetired() {
    eqProcessor.collect();
    compressor.collect();
    limiter.collect();
    normalizer.collect();
    crossfeed.collect();
}

}  // namespace tessaphone::engine
