#pragma once

#include "dsp/CompressorProcessor.h"
#include "dsp/CrossfeedProcessor.h"
#include "dsp/EQProcessor.h"
#include "dsp/LimiterProcessor.h"
#include "dsp/NormalizationProcessor.h"
#include "dsp/ParameterHandoff.h"
#include "dsp/RenderCycle.h"
#include "engine/AudioRecorder.h"
#include "engine/RecordingFormat.h"
#include "platform/AudioObjectID.h"
#include "platform/AudioSystem.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaphone::engine {

// The order for a tap's settings and counters, each read on its own, never in step with another.
inline constexpr auto relaxed = std::memory_order_relaxed;

struct AudioCallbackRef;

// The record of one tapped process: its capture, the aggregate device that plays it, the render
// callback registered there, its processing stages and its two recorders.
//
// Threads: the main thread changes the record under the tap manager's lock; the render callback
// reads and writes it on the device's real-time thread without a lock. Every field that both sides
// touch is therefore an atomic (relaxed: each is an independent reading or setting), and the stages
// reach the callback through ParameterHandoff, so that a stage is never freed while a cycle may be
// inside it. Fields marked "main thread" are never touched by the callback.
class TapState {
public:
    // Samples of one channel the de-interleaving scratch holds: the most the layer delivers per
    // callback; larger blocks are processed in pieces of this size.
    static constexpr std::size_t kChannelScratchFrames = platform::kAudioMaxFramesPerCallback;
    static constexpr std::uint64_t kDefaultGateHoldSamples = 9600;

    TapState(platform::ProcessID pid, platform::AudioObjectID audioObjectID, platform::AudioObjectID tapID,
             std::string tapUUID, platform::AudioObjectID mixDeviceID);
    ~TapState();
    TapState(const TapState&) = delete;
    TapState& operator=(const TapState&) = delete;

    // ---- Identity and routing (main thread) ----------------------------------------------------
    const platform::ProcessID pid;
    const platform::AudioObjectID audioObjectID;
    const platform::AudioObjectID tapID;
    const std::string tapUUID;
    platform::AudioObjectID mixDeviceID;  // 0 once destroyed and not replaced
    std::optional<platform::AudioDeviceIOProcID> callbackID;

    // ---- Settings the callback reads ------------------------------------------------------------
    std::atomic<float> volume{1.0f};
    std::atomic<bool> isMuted{false};

    int channels = 2;                            // main thread
    double sampleRate = 48000.0;                 // main thread; every stage is created with it
    bool tapFormatKnown = false;                 // main thread: `channels` and `sampleRate` come from the tap itself
    std::optional<std::string> outputDeviceUID;  // main thread; absent = follows the default output

    // Marks the callback's cycles so that retired stages are freed only once no cycle uses them.
    // Declared before the stages, which refer to it.
    dsp::RenderCycle renderCycle;
    dsp::ParameterHandoff<dsp::EQProcessor> eqProcessor{renderCycle};
    dsp::ParameterHandoff<dsp::CompressorProcessor> compressor{renderCycle};
    dsp::ParameterHandoff<dsp::LimiterProcessor> limiter{renderCycle};
    dsp::ParameterHandoff<dsp::NormalizationProcessor> normalizer{renderCycle};
    dsp::ParameterHandoff<dsp::CrossfeedProcessor> crossfeed{renderCycle};

    std::atomic<float> stereoWidth{1.0f};
    std::atomic<bool> limiterEnabled{false};
    std::atomic<bool> normalizationEnabled{false};

    // Made before the callback first starts and kept for the record's life, so the callback may
    // read the pointers without a hand-over.
    std::unique_ptr<AudioRecorder> recorder;
    std::unique_ptr<AudioRecorder> dryRecorder;
    RecordingMode recordingMode = RecordingMode::processed;  // main thread

    platform::AudioObjectID btOutputDeviceID = 0;  // main thread
    AudioCallbackRef* callbackRef = nullptr;       // main thread

    // ---- Readings the callback writes -----------------------------------------------------------
    std::atomic<float> peakLevel{0.0f};
    std::atomic<float> rmsLevel{0.0f};
    std::atomic<std::uint64_t> callbackCount{0};
    std::atomic<std::uint64_t> lastPollCallbackCount{0};
    std::atomic<std::int64_t> diagInBufCount{0};
    std::atomic<std::int64_t> diagInBufBytes{0};
    std::atomic<float> diagInPeak{0.0f};
    std::atomic<float> diagOutPeak{0.0f};
    std::atomic<std::int64_t> diagCopyCount{0};
    std::atomic<std::int64_t> diagInBufSamples{0};
    std::atomic<std::int64_t> diagOutBufSamples{0};

    // ---- Balance and noise gate -----------------------------------------------------------------
    std::atomic<float> balance{0.0f};
    std::atomic<bool> noiseGateEnabled{false};
    std::atomic<float> noiseGateThreshold{-60.0f};
    std::atomic<float> noiseGateThresholdLinear{0.001f};
    std::atomic<std::uint64_t> gateHoldSamples{kDefaultGateHoldSamples};
    std::atomic<bool> gateOpen{true};
    std::atomic<std::uint64_t> gateSilentCount{0};
    std::atomic<float> gateFadeGain{1.0f};
    std::atomic<std::uint64_t> silentCallbackCount{0};

    // ---- First-cycle report ---------------------------------------------------------------------
    // The callback may not log, so on a first cycle it stores the buffer layout here and raises
    // `firstCycleReady`; the main thread writes the log line from these numbers.
    struct FirstCycleReport {
        std::atomic<std::int64_t> inSamples{0};
        std::atomic<std::int64_t> inChannels{0};
        std::atomic<std::int64_t> outSamples{0};
        std::atomic<std::int64_t> outChannels{0};
        std::atomic<std::int64_t> inBuffers{0};
        std::atomic<std::int64_t> outBuffers{0};
    };
    FirstCycleReport firstCycle;
    std::atomic<bool> firstCycleReady{false};
    bool firstCycleAwaited = false;  // main thread: a callback was started and has not reported yet

    // ---- Scratch (owned by this tap's callback only) ---------------------------------------------
    // One channel of an interleaved buffer, gathered so that each per-channel stage sees
    // consecutive samples. Sized here, before any callback can run.
    std::vector<float> channelScratch;

    // Sets the readings that describe the device a callback last ran on back to their start
    // values, so that a callback on a new device starts afresh (and reports its first cycle).
    // Call only while no callback of this record runs.
    void resetReadings();

    // Main thread: a stage for this record at its rate and channel count, not yet published.
    std::unique_ptr<dsp::EQProcessor> makeEqualiser() const;
    std::unique_ptr<dsp::CompressorProcessor> makeCompressor() const;
    std::unique_ptr<dsp::LimiterProcessor> makeLimiter() const;
    std::unique_ptr<dsp::NormalizationProcessor> makeNormalizer() const;
    std::unique_ptr<dsp::CrossfeedProcessor> makeCrossfeed() const;
    // Main thread: brings every stage and both recorders to `rate`, keeping their settings.
    void adoptSampleRate(double rate);

    // Main thread: frees the stages that were replaced or removed and that no cycle can still use.
    void collectRetired();
};

// The client data of one render-callback registration: it holds the record for as long as the
// registration exists.
struct AudioCallbackRef {
    std::shared_ptr<TapState> state;
};

}  // namespace tessaphone::engine
