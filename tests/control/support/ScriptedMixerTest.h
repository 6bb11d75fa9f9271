#pragma once

#include "support/MixerTestFixture.h"
#include "support/ScriptedTapEngine.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tessaphone::control::testing {

// The controller over the scripted tap engine, on virtual time.
class ScriptedMixerTest : public MixerTest {
protected:
    MixerViewModel& makeScripted() {
        devices = std::make_shared<engine::OutputDeviceManager>(audio, executor);
        model = std::make_unique<MixerViewModel>(timers, audio, clock, defaults, engine, discovery, devices, store);
        executor.runUntilIdle();
        return *model;
    }

    // Adds an output device to the simulated system and lets the device list pick it up.
    void addDevice(const std::string& uid) {
        platform::SimulatedDevice device;
        device.uid = uid;
        device.name = uid;
        audio.addDevice(device);
        executor.runUntilIdle();
    }

    // Position of the first recorded engine call equal to `call`; -1 when there is none.
    long indexOf(const std::string& call) {
        auto& calls = engine->calls();
        auto found = std::find(calls.begin(), calls.end(), call);
        return found == calls.end() ? -1 : long(found - calls.begin());
    }
    long countOf(const std::string& call) {
        auto& calls = engine->calls();
        return long(std::count(calls.begin(), calls.end(), call));
    }

    std::shared_ptr<ScriptedTapEngine> engine = std::make_shared<ScriptedTapEngine>();
};

}  // namespace tessaphone::control::testing
