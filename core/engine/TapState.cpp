#include "engine/TapState.h"

namespace tessaphone::engine {

TapState::TapState(platform::ProcessID pid_, platform::AudioObjectID audioObjectID_, platform::AudioObjectID tapID_,
                   std::string tapUUID_, platform::AudioObjectID mixDeviceID_)
    : pid(pid_),
      audioObjectID(audioObjectID_),
      tapID(tapID_),
      tapUUID(std::move(tapUUID_)),
      mixDeviceID(mixDeviceID_),
      channelScratch(kChannelScratchFrames, 0.0f)
{
}

TapState::~TapState() = default;

void TapState::resetReadings()
{
    peakLevel.store(0.0f, std::memory_order_relaxed);
    rmsLevel.store(0.0f, std::memory_order_relaxed);
    callbackCount.store(0, std::memory_order_relaxed);
    lastPollCallbackCount.store(0, std::memory_order_relaxed);
    diagInPeak.store(0.0f, std::memory_order_relaxed);
    firstCycleReady.store(false, std::memory_order_relaxed);
}

void TapState::collectRetired()
{
    eqProcessor.collect();
    compressor.collect();
    limiter.collect();
    normalizer.collect();
    crossfeed.collect();
}

}  // namespace tessaphone::engine
