/*
 * Registers a listener for the audio system's service state on the system object, delivered on the
 * given queue, and removes it again on destruction; each change calls the stored notice with no
 * arguments.
 */
#include "engine/ServiceStateWatch.h"

namespace tessaphone::engine {

ServiceStateWatch::ServiceStateWatch(platform::AudioSystem& audioSystem, platform::Queue& queue,
                                     std::function<void()> notice)
    : audioSystem_(audioSystem), queue_(queue) {
    block_ = std::make_shared<const platform::AudioObjectPropertyListenerBlock>(
        [notice = std::move(notice)](platform::AudioObjectID, std::uint32_t, const platform::AudioObjectPropertyAddress*) {
            notice();
        });
    // The same block pointer is passed again on removal, so block_ is kept for the watch's whole
    // life.
    audioSystem_.addPropertyListenerBlock(platform::kAudioObjectSystemObject, platform::kServiceStateAddress, queue_,
                                          block_);
}

ServiceStateWatch::~ServiceStateWatch() {
    audioSystem_.removePropertyListenerBlock(platform::kAudioObjectSystemObject, platform::kServiceStateAddress, queue_,
                                             block_);
}

}  // namespace tessaphone::engine
