#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/AudioObjectID.h"

namespace tessaphone::engine {

// One application that uses audio now, as discovery reports it. Its identity is the process id:
// two records are equal exactly when their pids are, and the hash uses the pid alone.
struct AudioApp {
    platform::AudioObjectID audioObjectID = platform::kAudioObjectUnknown;  // process object
    platform::ProcessID pid = 0;
    std::string name;                             // display name
    std::optional<std::string> bundleIdentifier;  // desktop-file id of the application
    bool isPlaying = false;                       // the one field that changes after discovery
    std::optional<std::string> icon;              // freedesktop icon name, not an image

    platform::ProcessID id() const { return pid; }

    friend bool operator==(const AudioApp& a, const AudioApp& b) { return a.pid == b.pid; }
};

}  // namespace tessaphone::engine

template <>
struct std::hash<tessaphone::engine::AudioApp> {
    std::size_t operator()(const tessaphone::engine::AudioApp& app) const noexcept {
        return std::hash<tessaphone::platform::ProcessID>{}(app.pid);
    }
};
