#pragma once

#include <cstdint>

namespace tessaphone::platform {

// Identifies an object of the audio system (process object, device, tap); never reused.
using AudioObjectID = std::uint32_t;
inline constexpr AudioObjectID kAudioObjectUnknown = 0;

// A running process; every per-application map of the engine and the controller is keyed by it.
using ProcessID = std::int32_t;

}  // namespace tessaphone::platform
