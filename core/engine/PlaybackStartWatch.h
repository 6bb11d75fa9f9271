#pragma once

#include "platform/AudioSystem.h"
#include "platform/Executor.h"

#include <functional>
#include <map>

namespace tessaphone::engine {

// Tells when an application may have begun to play: the audio system listed a process object it
// had not listed before, or a process began to produce output. Listens to the process list of the
// system object and to the output state of every listed process object, and keeps the latter in
// step with the list. Its listeners are delivered on `queue`; make, use and destroy it there.
class PlaybackStartWatch {
public:
    PlaybackStartWatch(platform::AudioSystem& audioSystem, platform::Queue& queue, std::function<void()> notice);
    ~PlaybackStartWatch();
    PlaybackStartWatch(const PlaybackStartWatch&) = delete;
    PlaybackStartWatch& operator=(const PlaybackStartWatch&) = delete;

private:
    // Watches the processes that are new to the list and lets go of those that left it; true when
    // one was new.
    bool followProcessList();
    void watchOutput(platform::AudioObjectID process);
    void forgetOutput(platform::AudioObjectID process, const platform::AudioObjectPropertyListenerBlockRef& block);

    platform::AudioSystem& audioSystem_;
    platform::Queue& queue_;
    std::function<void()> notice_;
    platform::AudioObjectPropertyListenerBlockRef processListBlock_;
    std::map<platform::AudioObjectID, platform::AudioObjectPropertyListenerBlockRef> outputBlocks_;
};

}  // namespace tessaphone::engine
