#pragma once

#include "engine/AudioApp.h"
#include "platform/AudioObjectID.h"
#include "platform/sim/SimulatedAudioSystem.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace tessaphone::control::testing {

// The playing process that the mixer tests tap.
inline constexpr platform::ProcessID kPID = 7;

// An application as discovery lists it; its audio object id is 1000 + pid unless one is given.
inline engine::AudioApp makeApp(platform::ProcessID pid, std::string name, std::optional<std::string> bundle = std::nullopt,
                                bool playing = true, platform::AudioObjectID objectID = 0) {
    engine::AudioApp app;
    app.pid = pid;
    app.name = std::move(name);
    app.bundleIdentifier = std::move(bundle);
    app.isPlaying = playing;
    app.audioObjectID = objectID ? objectID : static_cast<platform::AudioObjectID>(1000 + pid);
    return app;
}

using VolumeElements = std::map<platform::AudioObjectPropertyElement, platform::SimulatedVolume>;

// Adds an output device named by its UID to a simulated system, with the volume elements given.
inline platform::AudioObjectID addOutput(platform::SimulatedAudioSystem& audio, const std::string& uid,
                                         VolumeElements volumes) {
    platform::SimulatedDevice device;
    device.uid = uid;
    device.name = uid;
    device.volumes = std::move(volumes);
    return audio.addDevice(device);
}

}  // namespace tessaphone::control::testing
