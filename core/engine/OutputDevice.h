#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/AudioObjectID.h"

namespace tessaphone::engine {

// One output device of the system as the device list shows it. Its identity is the persistent
// UID: two snapshots of one device compare equal even when id, name or isDefault differ, and
// the hash uses the UID alone.
struct OutputDevice {
    platform::AudioObjectID id = platform::kAudioObjectUnknown;  // device id, for lists
    std::string uid;
    std::string name;          // "Unknown Device" when it cannot be read
    std::string manufacturer;  // empty when it cannot be read
    bool isDefault = false;    // the system's default output at the time of the refresh

    friend bool operator==(const OutputDevice& a, const OutputDevice& b) { return a.uid == b.uid; }
};

}  // namespace tessaphone::engine

template <>
struct std::hash<tessaphone::engine::OutputDevice> {
    std::size_t operator()(const tessaphone::engine::OutputDevice& device) const noexcept {
        return std::hash<std::string>{}(device.uid);
    }
};
