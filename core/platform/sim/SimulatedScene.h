#pragma once

#include "platform/sim/SimulatedAudioSystem.h"

#include <vector>

namespace tessaphone::platform {

// The ids of the demonstration scene's objects.
struct SimulatedScene {
    AudioObjectID speakers = kAudioObjectUnknown;  // built-in, the default output
    AudioObjectID usbDAC = kAudioObjectUnknown;
    AudioObjectID bluetoothSpeaker = kAudioObjectUnknown;
    AudioObjectID microphone = kAudioObjectUnknown;  // input only
    std::vector<AudioObjectID> processes;            // one per given pid, in order

    // Fills `sim` with a small scene for running the program without a sound server: three
    // outputs and a microphone, and a playing process object with its own tone for each pid.
    static SimulatedScene populate(SimulatedAudioSystem& sim, const std::vector<ProcessID>& playingPIDs);
};

}  // namespace tessaphone::platform
