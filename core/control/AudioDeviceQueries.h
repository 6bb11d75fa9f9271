#pragma once

#include <optional>
#include <string>

#include "platform/AudioObjectID.h"
#include "platform/AudioSystem.h"

namespace tessaphone::control {

// The system's default output device; absent when it has none or cannot say.
std::optional<platform::AudioObjectID> defaultOutputOf(platform::AudioSystem& system);
// The device whose UID is `uid`; absent when none is listed.
std::optional<platform::AudioObjectID> deviceWithUID(platform::AudioSystem& system, const std::string& uid);

}  // namespace tessaphone::control
