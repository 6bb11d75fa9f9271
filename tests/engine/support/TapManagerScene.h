#pragma once

#include "engine/AudioTapManager.h"
#include "platform/AudioBufferList.h"
#include "platform/Log.h"
#include "platform/VirtualClock.h"
#include "platform/VirtualExecutor.h"
#include "platform/sim/SimulatedAudioSystem.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaphone::engine::testing {

// A simulated machine with built-in speakers as the default output and one playing process, and
// a tap manager on it; everything on virtual time.
struct TapManagerScene {
    static constexpr platform::ProcessID kPID = 1234;

    explicit TapManagerScene(platform::SimulatedAudioSystem::Options options = {}) : sim(executor, withSeed(options)) {
        platform::SimulatedDevice builtIn;
        builtIn.uid = "speakers";
        builtIn.name = "Built-in Speakers";
        speakers = sim.addDevice(builtIn);
        sim.setDefaultOutputDevice(speakers);
        process = sim.addProcess(kPID);
        executor.runUntilIdle();
        manager = std::make_unique<AudioTapManager>(sim, executor, clock);
        executor.runUntilIdle();
    }

    ~TapManagerScene() {
        manager.reset();
        executor.runUntilIdle();
    }

    static platform::SimulatedAudioSystem::Options withSeed(platform::SimulatedAudioSystem::Options options) {
        if (!options.randomSeed) options.randomSeed = 7;
        return options;
    }

    platform::AudioObjectID addDevice(const std::string& uid, const std::string& name,
                                      std::uint32_t transport = platform::kAudioDeviceTransportTypeUSB,
                                      double rate = 48000) {
        platform::SimulatedDevice device;
        device.uid = uid;
        device.name = name;
        device.transportType = transport;
        device.sampleRate = rate;
        auto id = sim.addDevice(device);
        executor.runUntilIdle();
        return id;
    }

    // Runs `cycles` render cycles of interleaved stereo on the tap's aggregate device.
    int render(platform::ProcessID pid, int cycles = 1, float amplitude = 0.25f, std::uint32_t frames = 512) {
        auto device = manager->mixDeviceID(pid);
        if (!device || *device == 0) return 0;
        int calls = 0;
        for (int i = 0; i < cycles; ++i) {
            platform::AudioBufferListStorage in(1, 2, frames);
            std::fill(in.samples(0), in.samples(0) + 2 * frames, amplitude);
            platform::AudioBufferListStorage out(1, 2, frames);
            calls += sim.render(*device, in.list(), out.list());
        }
        return calls;
    }

    // The description of the aggregate device a tap plays through.
    std::optional<platform::AggregateDeviceDescription> aggregateOf(platform::ProcessID pid) {
        auto device = manager->mixDeviceID(pid);
        if (!device) return std::nullopt;
        return sim.aggregateDescription(*device);
    }

    // The process tap the manager made for `pid` (it names the tap after the process); absent
    // when the system holds none.
    std::optional<platform::AudioObjectID> tapOf(platform::ProcessID pid) {
        for (auto tap : sim.taps())
            if (auto description = sim.tapDescription(tap);
                description && description->name == "Tessaphone_" + std::to_string(pid))
                return tap;
        return std::nullopt;
    }

    std::size_t countLines(const std::string& text) {
        auto messages = logs.sink().messages();
        return std::size_t(std::count_if(messages.begin(), messages.end(),
                                         [&](const std::string& m) { return m.find(text) != std::string::npos; }));
    }

    platform::ScopedLogCapture logs;
    platform::VirtualExecutor executor;
    platform::VirtualClock clock{executor};
    platform::SimulatedAudioSystem sim;
    platform::AudioObjectID speakers = 0;
    platform::AudioObjectID process = 0;
    std::unique_ptr<AudioTapManager> manager;
};

// The scene's playing process, for the tests that drive only that one.
inline constexpr platform::ProcessID kPID = TapManagerScene::kPID;

}  // namespace tessaphone::engine::testing
