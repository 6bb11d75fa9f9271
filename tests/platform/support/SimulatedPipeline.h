#pragma once

#include "platform/sim/SimulatedAudioSystem.h"

#include <string>

namespace tessaphone::platform::testing {

// Taps `process` (a stereo mixdown) and joins the tap with the output `outputUID` in an aggregate
// device named `aggregateUID`, as the engine does; returns the aggregate's id, 0 on failure.
AudioObjectID makeTappedAggregate(SimulatedAudioSystem& sim, AudioObjectID process, const std::string& outputUID,
                                  const std::string& aggregateUID);

}  // namespace tessaphone::platform::testing
