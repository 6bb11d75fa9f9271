#pragma once

#include "platform/AudioStatus.h"

#include <utility>

namespace tessaphone::platform {

// The outcome of a read: a status and, when the status is noErr, the value. On failure the
// value is default-constructed and means nothing.
template <typename T>
struct AudioResult {
    OSStatus status = noErr;
    T value{};

    static AudioResult success(T v) { return AudioResult{noErr, std::move(v)}; }
    static AudioResult failure(OSStatus s) { return AudioResult{s, T{}}; }

    bool ok() const { return status == noErr; }
    explicit operator bool() const { return ok(); }
};

}  // namespace tessaphone::platform
