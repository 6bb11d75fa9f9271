/*
 * Builds a tapped aggregate in the simulated audio system: a stereo-mixdown tap of one process
 * joined with one output device that serves as the main sub-device. A failure at either step gives
 * kAudioObjectUnknown.
 */
#include "support/SimulatedPipeline.h"

namespace tessaphone::platform::testing {

AudioObjectID makeTappedAggregate(SimulatedAudioSystem& sim, AudioObjectID process, const std::string& outputUID,
                                  const std::string& aggregateUID) {
    TapDescription tap = TapDescription::stereoMixdownOfProcesses({process});
    // Returning here means no aggregate is created when the tap could not be made.
    if (!sim.createProcessTap(tap).ok()) return kAudioObjectUnknown;
    AggregateDeviceDescription aggregate;
    aggregate.uid = aggregateUID;
    aggregate.name = aggregateUID;
    aggregate.tapUIDs = {tap.uuid};
    aggregate.subDeviceUIDs = {outputUID};
    aggregate.mainSubDeviceUID = outputUID;
    auto id = sim.createAggregateDevice(aggregate);
    return id.ok() ? id.value : kAudioObjectUnknown;
}

}  // namespace tessaphone::platform::testing
