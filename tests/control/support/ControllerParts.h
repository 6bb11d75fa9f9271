#pragma once

#include "control/AppControls.h"
#include "control/AppRecords.h"
#include "control/AppRefresh.h"
#include "control/LevelMonitor.h"
#include "control/MasterVolume.h"
#include "control/RecordingControl.h"
#include "control/TapControl.h"
#include "engine/OutputDeviceManager.h"
#include "platform/VirtualClock.h"
#include "platform/VirtualExecutor.h"
#include "platform/sim/SimulatedAudioSystem.h"
#include "support/FakeDiscovery.h"
#include "support/FakeSettingsStore.h"
#include "support/ScriptedTapEngine.h"

#include <memory>
#include <utility>
#include <vector>

namespace tessaphone::control::testing {

// The controller's parts that tap, untap, refresh and migrate, built one by one as the controller
// builds them, over a scripted tap engine, a discovery whose result the test sets and settings in
// memory. Its records are the parts' shared state: a test may give them any value through
// AppRecords' own calls.
struct ControllerParts {
    ControllerParts(platform::SimulatedAudioSystem& audio, platform::VirtualExecutor& executor,
                    const platform::Clock& clock)
        : devices(audio, executor),
          recording(records, engine, executor),
          master(records, engine, audio, executor),
          controls(records, engine, settings),
          levels(records, engine, recording, executor, clock, [this](platform::ProcessID pid) { taps.retap(pid); }),
          taps(records, engine, settings, devices, audio, controls, recording, levels),
          refresh(records, engine, discovery, settings, {taps, controls, recording, levels, master}, executor, clock) {
        executor.runUntilIdle();
    }

    // A refresh whose discovery finds `apps`, applied as the refresh loop applies it.
    void refreshWith(std::vector<engine::AudioApp> apps) {
        discovery->setResult(std::move(apps));
        refresh.refreshAppsSync();
    }

    AppRecords records;
    ScriptedTapEngine engine;
    FakeSettingsStore settings;
    std::shared_ptr<FakeDiscovery> discovery = std::make_shared<FakeDiscovery>();
    engine::OutputDeviceManager devices;
    RecordingControl recording;
    MasterVolume master;
    AppControls controls;
    LevelMonitor levels;
    TapControl taps;
    AppRefresh refresh;
};

}  // namespace tessaphone::control::testing
