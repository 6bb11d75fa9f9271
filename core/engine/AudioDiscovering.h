#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "engine/AudioApp.h"
#include "platform/AudioSystem.h"
#include "platform/Executor.h"

namespace tessaphone::engine {

// Finds the applications that use audio now; the controller holds this interface so that tests
// can hand it a fake.
class AudioDiscovering {
public:
    virtual ~AudioDiscovering() = default;

    // The filtered, grouped list: one entry per application, playing ones first, then by name.
    // Runs on the caller's thread (the controller's discovery queue), never two at a time.
    // Returns no value when discovery itself failed (for instance the connection to the sound
    // server is lost), so that a failure is never mistaken for "no application plays audio";
    // an empty list means the audio system answered and nothing uses audio.
    virtual std::optional<std::vector<AudioApp>> discoverAudioApps() = 0;

    // Calls `notice` on `queue` whenever the audio system tells that an application may have begun
    // to play, so that the caller need not wait for its next scheduled discovery. Replaces the
    // notice set before; an empty function stops the notices. Call it on `queue`. A discovery
    // whose audio system tells nothing of the kind never calls it.
    virtual void setPlaybackStartNotice(platform::Queue& /*queue*/, std::function<void()> /*notice*/) {}

    // Whether process `pid` still runs. A process that closed its connection to the sound server
    // leaves the list but has not quit. Any thread. A discovery that cannot tell says it ended.
    virtual bool processRuns(platform::ProcessID /*pid*/) { return false; }

    // Where the sound server stands. While it is not running, an application missing from a
    // list may have been taken away with the server and come back with it, rather than quit.
    virtual platform::ServiceState serviceState() { return platform::ServiceState::running; }
    // Calls `notice` on `queue` whenever serviceState changes; replaces the notice set before, an
    // empty function stops the notices. Call it on `queue`.
    virtual void setServiceStateNotice(platform::Queue& /*queue*/, std::function<void()> /*notice*/) {}
};

}  // namespace tessaphone::engine
