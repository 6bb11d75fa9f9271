#pragma once

#include "platform/AudioSystem.h"
#include "platform/Executor.h"

#include <functional>

namespace tessaphone::engine {

// Tells whenever the audio system's service state changes (the sound server went away, is
// connected again, or runs as before). Its listener is delivered on `queue`; make, use and destroy
// it there.
class ServiceStateWatch {
public:
    ServiceStateWatch(platform::AudioSystem& audioSystem, platform::Queue& queue, std::function<void()> notice);
    ~ServiceStateWatch();
    ServiceStateWatch(const ServiceStateWatch&) = delete;
    ServiceStateWatch& operator=(const ServiceStateWatch&) = delete;

private:
    platform::AudioSystem& audioSystem_;
    platform::Queue& queue_;
    platform::AudioObjectPropertyListenerBlockRef block_;
};

}  // namespace tessaphone::engine
