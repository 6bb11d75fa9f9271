/*
 * Thin lookups over platform::AudioSystem that fold its failed results, and the unknown object ID,
 * into an empty optional.
 */
#include "control/AudioDeviceQueries.h"

namespace tessaphone::control {

std::optional<platform::AudioObjectID> defaultOutputOf(platform::AudioSystem& system) {
    auto result = system.defaultOutputDevice();
    if (!result.ok() || result.value == platform::kAudioObjectUnknown) return std::nullopt;
    return result.value;
}

std::optional<platform::AudioObjectID> deviceWithUID(platform::AudioSystem& system, const std::string& uid) {
    auto list = system.devices();
    if (!list.ok() || list.value.empty()) return std::nullopt;
    // Linear scan in list order: the first device whose UID query succeeds and matches wins, and
    // devices whose UID cannot be read are skipped.
    for (platform::AudioObjectID device : list.value) {
        auto deviceUID = system.deviceUID(device);
        if (deviceUID.ok() && deviceUID.value == uid) return device;
    }
    return std::nullopt;
}

}  // namespace tessaphone::control
