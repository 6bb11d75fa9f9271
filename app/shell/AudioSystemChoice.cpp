/*
 * Picks the sound server at start: PipeWire when a connection succeeds, otherwise a simulated
 * system. The simulated system is seeded with demo child processes, and a discovery is made that
 * also finds their desktop entries, so the mixer has something to show and mix.
 */
#include "shell/AudioSystemChoice.h"

#include "engine/AudioProcessDiscovery.h"
#include "platform/Log.h"
#include "platform/linux/ProcReader.h"
#include "platform/pipewire/PipeWireAudioSystem.h"
#include "platform/sim/SimulatedAudioSystem.h"
#include "platform/sim/SimulatedScene.h"

#include <unistd.h>

namespace tessaphone::app {

AudioSystemChoice AudioSystemChoice::choose(platform::Executor& executor) {
    const platform::Log log("appSetup");
    AudioSystemChoice choice;
    platform::PipeWireOptions options;
    options.guardSignals = true;
    if (auto pipewire = platform::connectPipeWire(options)) {
        choice.system = std::move(pipewire);
        choice.description = "PipeWire";
        log.info("Audio system: PipeWire");
        return choice;
    }

    platform::SimulatedAudioSystem::Options simulatedOptions;
    simulatedOptions.realtimeThreads = true;
    auto simulated = std::make_unique<platform::SimulatedAudioSystem>(executor, simulatedOptions);
    choice.demo = std::make_unique<DemoApplications>();
    // The scene is built around the demo children's process ids, so its streams belong to
    // processes that discovery can look up.
    platform::SimulatedScene::populate(*simulated, choice.demo->pids());
    // Discovery is also handed the mixer's own process id.
    choice.discovery = std::make_shared<engine::AudioProcessDiscovery>(*simulated, platform::ProcReader(),
                                                                       choice.demo->desktopEntries(), getpid());
    // The system moves into the choice only after populate and discovery have taken their
    // reference to it.
    choice.system = std::move(simulated);
    choice.simulated = true;
    choice.description = "Simulated audio (no PipeWire server answered)";
    log.error("No PipeWire server answered: running on simulated audio with demo applications");
    return choice;
}

}  // namespace tessaphone::app
