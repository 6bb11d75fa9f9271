#include "engine/RenderCallback.h"

#include "dsp/BlockLevel.h"
#include "dsp/DenormalFlush.h"
#include "dsp/NoiseGate.h"
#include "dsp/SampleGuard.h"
#include "dsp/StereoWidener.h"
#include "engine/TapState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tessaphone::engine {

using dsp::peakMagnitude;
using dsp::rootMeanSquare;
using platform::AudioBuffer;
using platform::AudioBufferList;
using platform::noErr;
using platform::OSStatus;

namespace {

std::size_t samplesOf(const AudioBuffer& buffer) { return buffer.mDataByteSize / sizeof(float); }

void scale(float* samples, std::size_t count, float gain) {
    for (std::size_t i = 0; i < count; ++i) samples[i] *= gain;
}

// Per-channel stages that run in this cycle, in chain order, with the volume between the
// normaliser and the equaliser. A null stage is skipped.
struct ChannelChain {
    dsp::NormalizationProcessor* normalizer = nullptr;
    bool applyGain = false;
    float gain = 1.0f;
    dsp::EQProcessor* eq = nullptr;
    dsp::CompressorProcessor* compressor = nullptr;
    dsp::LimiterProcessor* limiter = nullptr;

    bool hasStage() const { return normalizer || eq || compressor || limiter; }

    void run(float* samples, int count, int channel) const {
        if (normalizer) normalizer->process(samples, count, channel);
        if (applyGain) scale(samples, std::size_t(count), gain);
        if (eq) eq->process(samples, count, channel);
        if (compressor) compressor->process(samples, count, channel);
        if (limiter) limiter->process(samples, count, channel);
    }
};

// Runs the chain over `count` samples of one output buffer with `channels` interleaved channels:
// a one-channel buffer whole as channel `bufferIndex`, an interleaved one channel by channel
// through the tap's scratch so that each channel keeps its own filter state.
void processBuffer(const ChannelChain& chain, TapState& state, float* samples, std::size_t count, std::uint32_t channels,
                   std::uint32_t bufferIndex) {
    if (channels <= 1) {
        chain.run(samples, int(count), int(bufferIndex));
        return;
    }
    if (!chain.hasStage()) {
        if (chain.applyGain) scale(samples, count, chain.gain);
        return;
    }
    const std::size_t frames = count / channels;
    float* scratch = state.channelScratch.data();
    const std::size_t capacity = state.channelScratch.size();
    for (std::uint32_t c = 0; c < channels; ++c) {
        // Pieces of one channel continue each stage's state, so a block larger than the scratch
        // is processed as consecutive blocks.
        for (std::size_t start = 0; start < frames; start += capacity) {
            const std::size_t piece = std::min(capacity, frames - start);
            const float* from = samples + start * channels + c;
            for (std::size_t i = 0; i < piece; ++i) scratch[i] = from[i * channels];
            chain.run(scratch, int(piece), int(c));
            float* to = samples + start * channels + c;
            for (std::size_t i = 0; i < piece; ++i) to[i * channels] = scratch[i];
        }
    }
    // Samples past the last whole frame still get the volume.
    const std::size_t rest = count - frames * channels;
    if (rest > 0 && chain.applyGain) scale(samples + frames * channels, rest, chain.gain);
}

void applyBalance(float balance, float* samples, std::size_t count, std::uint32_t channels, std::uint32_t bufferIndex,
                  std::uint32_t pairs) {
    if (channels >= 2) {
        const std::size_t frames = count / channels;
        const float left = std::min(1.0f - balance, 1.0f);
        const float right = std::min(1.0f + balance, 1.0f);
        if (left < render::kGainBypass)
            for (std::size_t f = 0; f < frames; ++f) samples[f * channels] *= left;
        if (right < render::kGainBypass)
            for (std::size_t f = 0; f < frames; ++f) samples[f * channels + 1] *= right;
        return;
    }
    if (pairs == 1) return;
    const float gain = bufferIndex == 0 ? 1.0f - balance : 1.0f + balance;
    if (gain < render::kGainBypass) scale(samples, count, gain);
}

// Hands the first `buffers` buffers of `list` to a recorder: a single buffer whole (interleaved,
// with its own channel count), several buffers each as one channel of a planar block.
void feedRecorder(AudioRecorder& recorder, const AudioBufferList& list, std::uint32_t buffers) {
    if (buffers == 1) {
        const AudioBuffer& buffer = list.mBuffers[0];
        if (buffer.mData) {
            const std::uint32_t channels = buffer.mNumberChannels;
            recorder.writeInterleavedSamples(buffer.mData, int(samplesOf(buffer) / std::max<std::uint32_t>(channels, 1)),
                                             int(channels));
        }
        return;
    }
    for (std::uint32_t b = 0; b < buffers; ++b) {
        const AudioBuffer& buffer = list.mBuffers[b];
        if (buffer.mData) recorder.writeSamples(buffer.mData, int(samplesOf(buffer)), int(b));
    }
}

struct Meter {
    std::size_t window = 0;  // samples read
    float peak = 0.0f;
    float rms = 0.0f;
};

// The meters read the first kMeterWindow samples of output buffer 0. A planar stereo pair is read
// as the same frames of an interleaved buffer would be: the first half window of each channel, so
// that a signal on the right channel alone is not taken for silence (which would pause the stages
// and close the gate).
Meter measure(const AudioBufferList& output, std::uint32_t pairs) {
    const AudioBuffer& first = output.mBuffers[0];
    if (first.mNumberChannels <= 1 && pairs >= 2 && output.mBuffers[1].mData && samplesOf(output.mBuffers[1]) >= 1) {
        const AudioBuffer& second = output.mBuffers[1];
        const std::size_t each = std::min({samplesOf(first), samplesOf(second), render::kMeterWindow / 2});
        const float leftRms = rootMeanSquare(first.mData, each);
        const float rightRms = rootMeanSquare(second.mData, each);
        return {2 * each, std::max(peakMagnitude(first.mData, each), peakMagnitude(second.mData, each)),
                std::sqrt(0.5f * (leftRms * leftRms + rightRms * rightRms))};
    }
    const std::size_t window = std::min(samplesOf(first), render::kMeterWindow);
    return {window, peakMagnitude(first.mData, window), rootMeanSquare(first.mData, window)};
}

void reportFirstCycle(TapState& state, const AudioBufferList& input, const AudioBufferList& output) {
    auto& report = state.firstCycle;
    const bool hasIn = input.mNumberBuffers > 0;
    const bool hasOut = output.mNumberBuffers > 0;
    report.inSamples.store(hasIn ? std::int64_t(samplesOf(input.mBuffers[0])) : 0, relaxed);
    report.inChannels.store(hasIn ? std::int64_t(input.mBuffers[0].mNumberChannels) : 0, relaxed);
    report.outSamples.store(hasOut ? std::int64_t(samplesOf(output.mBuffers[0])) : 0, relaxed);
    report.outChannels.store(hasOut ? std::int64_t(output.mBuffers[0].mNumberChannels) : 0, relaxed);
    report.inBuffers.store(std::int64_t(input.mNumberBuffers), relaxed);
    report.outBuffers.store(std::int64_t(output.mNumberBuffers), relaxed);
    state.firstCycleReady.store(true, std::memory_order_release);
}

// Width, then crossfeed, on the left/right pair of output buffer 0 (interleaved stereo) or of
// output buffers 0 and 1 (planar). Interleaved buffers of more than two channels are left alone:
// both stages are defined for a stereo pair, and applying them with the wrong stride would
// scramble the other channels.
void processStereo(TapState& state, AudioBufferList& output, std::uint32_t pairs) {
    AudioBuffer& first = output.mBuffers[0];
    const float width = state.stereoWidth.load(relaxed);
    dsp::CrossfeedProcessor* crossfeed = state.crossfeed.get();
    const bool feed = crossfeed && crossfeed->amount() >= render::kCrossfeedActivity;
    if (first.mNumberChannels == 2) {
        const int frames = int(samplesOf(first) / 2);
        dsp::StereoWidener::process(first.mData, frames, width);
        if (feed) crossfeed->processInterleaved(first.mData, frames);
    } else if (first.mNumberChannels <= 1) {
        if (pairs < 2 || output.mNumberBuffers < 2) return;
        AudioBuffer& second = output.mBuffers[1];
        if (!second.mData) return;
        const int frames = int(std::min(samplesOf(first), samplesOf(second)));
        dsp::StereoWidener::processPlanar(first.mData, second.mData, frames, width);
        if (feed) crossfeed->processPlanar(first.mData, second.mData, frames);
    }
}

// The per-channel stages of this cycle: the chain up to the compressor, which runs before balance,
// width and crossfeed, and the limiter, which runs on its own after them: width and crossfeed
// raise peaks again, and a limiter that is on must keep what is played under its ceiling. Only the
// gate, which never raises a level, comes after it. While the tap is silent (`awake` false) only
// the volume runs.
struct Chains {
    ChannelChain main;
    ChannelChain limiting;
};

Chains chainsFor(TapState& state, bool awake) {
    Chains chains;
    const float gain = state.isMuted.load(relaxed) ? 0.0f : state.volume.load(relaxed);
    chains.main.gain = gain;
    chains.main.applyGain = gain < render::kVolumeBypassLow || gain > render::kVolumeBypassHigh;
    if (!awake) return chains;
    if (state.normalizationEnabled.load(relaxed)) chains.main.normalizer = state.normalizer.get();
    if (dsp::EQProcessor* eq = state.eqProcessor.get(); eq && !eq->isFlat()) chains.main.eq = eq;
    if (dsp::CompressorProcessor* compressor = state.compressor.get(); compressor && !compressor->isOff())
        chains.main.compressor = compressor;
    if (state.limiterEnabled.load(relaxed)) chains.limiting.limiter = state.limiter.get();
    return chains;
}

// The samples that input buffer b and output buffer b share.
std::size_t sharedSamples(const AudioBuffer& in, const AudioBuffer& out) {
    return std::min(in.mDataByteSize, out.mDataByteSize) / sizeof(float);
}

// Copies each input buffer to its output buffer and runs the chain and balance over the copy.
void copyAndProcess(TapState& state, const ChannelChain& chain, const AudioBufferList& input, AudioBufferList& output,
                    std::uint32_t pairs) {
    const float balance = state.balance.load(relaxed);
    for (std::uint32_t b = 0; b < pairs; ++b) {
        const AudioBuffer& in = input.mBuffers[b];
        AudioBuffer& out = output.mBuffers[b];
        if (!in.mData || !out.mData) continue;
        const std::size_t count = sharedSamples(in, out);
        // Garbage from the application (NaN, infinities, absurd values) becomes silence here, so
        // that no stage, meter or recording of the processed signal ever sees it.
        dsp::copyWithoutGarbage(in.mData, out.mData, count);
        processBuffer(chain, state, out.mData, count, out.mNumberChannels, b);
        if (std::fabs(balance) > render::kBalanceActivity)
            applyBalance(balance, out.mData, count, out.mNumberChannels, b, pairs);
    }
}

void limitBuffers(TapState& state, const ChannelChain& limiting, const AudioBufferList& input, AudioBufferList& output,
                  std::uint32_t pairs) {
    for (std::uint32_t b = 0; b < pairs; ++b) {
        const AudioBuffer& in = input.mBuffers[b];
        AudioBuffer& out = output.mBuffers[b];
        if (!in.mData || !out.mData) continue;
        processBuffer(limiting, state, out.mData, sharedSamples(in, out), out.mNumberChannels, b);
    }
}

void updateDiagnostics(TapState& state, const AudioBufferList& input, std::uint32_t pairs) {
    const std::uint64_t count = state.callbackCount.load(relaxed) + 1;
    state.callbackCount.store(count, relaxed);
    state.diagInBufCount.store(std::int64_t(input.mNumberBuffers), relaxed);
    state.diagCopyCount.store(std::int64_t(pairs), relaxed);
    if (input.mNumberBuffers == 0) return;
    const AudioBuffer& in = input.mBuffers[0];
    const std::size_t samples = samplesOf(in);
    state.diagInBufBytes.store(std::int64_t(in.mDataByteSize), relaxed);
    state.diagInBufSamples.store(std::int64_t(samples), relaxed);
    if (count % render::kInputPeakPeriod == 0 && in.mData && samples >= 1)
        state.diagInPeak.store(peakMagnitude(in.mData, std::min(samples, render::kMeterWindow)), relaxed);
}

// Peak falls by a fixed factor per cycle, RMS is smoothed, both read 0 under their floors; the
// silence count (taken at the start of the cycle) grows with each silent cycle up to its
// saturation and returns to 0 with signal.
void updateMeters(TapState& state, const Meter& meter, std::uint64_t silent) {
    float peakLevel = std::max(meter.peak, render::kPeakDecay * state.peakLevel.load(relaxed));
    float rmsLevel = render::kRmsKeep * state.rmsLevel.load(relaxed) + render::kRmsTake * meter.rms;
    if (peakLevel < render::kPeakFloor) peakLevel = 0.0f;
    if (rmsLevel < render::kRmsFloor) rmsLevel = 0.0f;
    state.peakLevel.store(peakLevel, relaxed);
    state.rmsLevel.store(rmsLevel, relaxed);
    if (meter.peak < render::kPeakFloor) {
        if (silent < render::kSilenceSaturation) state.silentCallbackCount.store(silent + 1, relaxed);
    } else {
        state.silentCallbackCount.store(0, relaxed);
    }
}

// The gate reads the metered (processed, ungated) block and fades the output buffers.
void runNoiseGate(TapState& state, const Meter& meter, AudioBufferList& output, std::uint32_t pairs) {
    dsp::NoiseGate gate(state.gateOpen.load(relaxed), state.gateSilentCount.load(relaxed),
                        state.gateFadeGain.load(relaxed));
    gate.advance(meter.rms, meter.window, state.noiseGateThresholdLinear.load(relaxed),
                 state.gateHoldSamples.load(relaxed));
    state.gateOpen.store(gate.open(), relaxed);
    state.gateSilentCount.store(gate.silentCount(), relaxed);
    state.gateFadeGain.store(gate.fadeGain(), relaxed);
    if (gate.passesUnchanged()) return;
    for (std::uint32_t b = 0; b < pairs; ++b) {
        AudioBuffer& buffer = output.mBuffers[b];
        if (buffer.mData) gate.process(buffer.mData, samplesOf(buffer));
    }
}

void zeroSurplusOutputs(AudioBufferList& output, std::uint32_t pairs) {
    for (std::uint32_t b = pairs; b < output.mNumberBuffers; ++b) {
        AudioBuffer& buffer = output.mBuffers[b];
        if (buffer.mData) std::memset(buffer.mData, 0, buffer.mDataByteSize);
    }
}

}  // namespace

OSStatus ioProcEntry(platform::AudioObjectID, const platform::AudioTimeStamp*, const AudioBufferList* inputData,
                     const platform::AudioTimeStamp*, AudioBufferList* outputData, const platform::AudioTimeStamp*,
                     void* clientData) {
    return renderCallback(inputData, outputData, static_cast<AudioCallbackRef*>(clientData));
}

OSStatus renderCallback(const AudioBufferList* inputList, AudioBufferList* outputList, AudioCallbackRef* ref) {
    if (ref == nullptr || !ref->state) return noErr;
    TapState& state = *ref->state;
    dsp::RenderCycle::Scope cycle(state.renderCycle);
    dsp::DenormalFlush flush;

    static constexpr AudioBufferList kEmpty{};
    const AudioBufferList& input = inputList ? *inputList : kEmpty;
    AudioBufferList emptyOutput{};
    AudioBufferList& output = outputList ? *outputList : emptyOutput;
    const std::uint32_t pairs = std::min(input.mNumberBuffers, output.mNumberBuffers);
    const bool hasOutput = output.mNumberBuffers > 0 && output.mBuffers[0].mData;

    if (state.callbackCount.load(relaxed) == 0) reportFirstCycle(state, input, output);
    // After kSilenceStop silent cycles the costly stages pause; the count moves after the meters.
    const std::uint64_t silent = state.silentCallbackCount.load(relaxed);
    const bool awake = silent < render::kSilenceStop;
    const Chains chains = chainsFor(state, awake);

    if (AudioRecorder* dry = state.dryRecorder.get(); dry && dry->isRecording())
        feedRecorder(*dry, input, input.mNumberBuffers);
    if (output.mNumberBuffers > 0) state.diagOutBufSamples.store(std::int64_t(samplesOf(output.mBuffers[0])), relaxed);

    copyAndProcess(state, chains.main, input, output, pairs);
    if (awake && hasOutput) processStereo(state, output, pairs);
    if (chains.limiting.hasStage()) limitBuffers(state, chains.limiting, input, output, pairs);

    updateDiagnostics(state, input, pairs);
    if (pairs >= 1 && hasOutput && samplesOf(output.mBuffers[0]) >= 1) {
        const Meter meter = measure(output, pairs);
        updateMeters(state, meter, silent);
        if (state.noiseGateEnabled.load(relaxed)) runNoiseGate(state, meter, output, pairs);
    }

    if (AudioRecorder* wet = state.recorder.get(); wet && wet->isRecording()) feedRecorder(*wet, output, pairs);
    zeroSurplusOutputs(output, pairs);
    return noErr;
}

}  // namespace tessaphone::engine
