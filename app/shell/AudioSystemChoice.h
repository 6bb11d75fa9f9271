#pragma once

#include "engine/AudioDiscovering.h"
#include "platform/AudioSystem.h"
#include "platform/Executor.h"
#include "shell/DemoApplications.h"

#include <memory>
#include <string>

namespace tessaphone::app {

// The sound server the mixer works on: PipeWire when a server answers, otherwise the simulated
// system with a small scene (two demo applications playing tones, a few outputs) so that the
// mixer still shows what it does. `description` tells the user which one it is.
struct AudioSystemChoice {
    std::unique_ptr<platform::AudioSystem> system;
    // Discovery that also knows the demo applications; null means the standard one.
    std::shared_ptr<engine::AudioDiscovering> discovery;
    std::unique_ptr<DemoApplications> demo;
    bool simulated = false;
    std::string description;

    static AudioSystemChoice choose(platform::Executor& executor);
};

}  // namespace tessaphone::app
