#pragma once

#include "platform/AudioSystem.h"

namespace tessaphone::engine {

struct AudioCallbackRef;

// The render callback of one tap: copies the tapped audio (the aggregate device's input) to the
// device's output and runs the tap's chain over the copy — normaliser, volume and mute, equaliser,
// compressor, balance, width, crossfeed, limiter, noise gate — keeping its meters, silence count
// and diagnostics and feeding the two recorders.
//
// Real time: takes no lock, allocates nothing, logs nothing and never waits. Stages are taken
// from the record's hand-overs inside one RenderCycle scope per call.

// The procedure registered on the aggregate device; `clientData` is the tap's AudioCallbackRef.
platform::OSStatus ioProcEntry(platform::AudioObjectID device, const platform::AudioTimeStamp* now,
                               const platform::AudioBufferList* inputData, const platform::AudioTimeStamp* inputTime,
                               platform::AudioBufferList* outputData, const platform::AudioTimeStamp* outputTime,
                               void* clientData);

// One cycle. Always returns noErr; without `ref` it returns at once. Either list may be null.
platform::OSStatus renderCallback(const platform::AudioBufferList* input, platform::AudioBufferList* output,
                                  AudioCallbackRef* ref);

// Constants of the cycle.
namespace render {
inline constexpr float kVolumeBypassLow = 0.999f;
inline constexpr float kVolumeBypassHigh = 1.001f;
inline constexpr float kBalanceActivity = 0.01f;
inline constexpr float kGainBypass = 0.999f;  // a balance gain at or above it is not applied (the gate has its own)
inline constexpr float kCrossfeedActivity = 0.01f;
inline constexpr std::uint64_t kSilenceStop = 10;
inline constexpr std::uint64_t kSilenceSaturation = 20;
inline constexpr std::size_t kMeterWindow = 4096;
inline constexpr float kPeakDecay = 0.85f;
inline constexpr float kRmsKeep = 0.7f;
inline constexpr float kRmsTake = 0.3f;
inline constexpr float kPeakFloor = 1e-6f;
inline constexpr float kRmsFloor = 1e-8f;
inline constexpr std::uint64_t kInputPeakPeriod = 100;
}  // namespace render

}  // namespace tessaphone::engine
