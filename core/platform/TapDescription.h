#pragma once

#include "platform/AudioObjectID.h"

#include <string>
#include <vector>

namespace tessaphone::platform {

// What a process tap does to the tapped process's own output while the tap exists.
enum class TapMuteBehavior : int {
    unmuted = 0,          // the process is still heard directly
    muted = 1,            // the process is silenced at its source; only the tap hears it
    mutedWhenTapped = 2,  // silenced only while something reads the tap
};

// Describes a process tap to create: which process objects it captures, how, and under which
// name and UUID. The UUID names the tap inside aggregate device descriptions.
struct TapDescription {
    std::vector<AudioObjectID> processes;
    bool isMixdown = true;  // mix every channel of the processes down to ...
    bool isMono = false;    // ... one channel when true, else two (stereo)
    std::string name;
    TapMuteBehavior muteBehavior = TapMuteBehavior::unmuted;
    bool isPrivate = false;  // visible to this program only
    std::string uuid;        // standard 36-character form, lower-case

    // A stereo mixdown of `processes`, unmuted, public, with a fresh random UUID.
    static TapDescription stereoMixdownOfProcesses(std::vector<AudioObjectID> processes);
    // A fresh random (version 4) UUID in its standard string form.
    static std::string makeUUID();
};

}  // namespace tessaphone::platform
