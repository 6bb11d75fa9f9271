#pragma once

#include "control/AppRecords.h"
#include "platform/VirtualClock.h"
#include "platform/VirtualExecutor.h"
#include "platform/sim/SimulatedAudioSystem.h"
#include "support/QtTestApp.h"
#include "support/ScriptedTapEngine.h"
#include "support/TestApps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaphone::control::testing {

// One of the controller's parts built on its own, without the controller: the records it shares
// with the other parts, a scripted tap engine, the simulated audio system and virtual time.
class PartTest : public ::testing::Test {
protected:
    PartTest() { qtTestApp(); }

    // Lists the applications and marks those of `tapped` tapped under their name, as tapping
    // them leaves their records and the engine.
    void listAndMarkTapped(const std::vector<engine::AudioApp>& apps, const std::vector<platform::ProcessID>& tapped) {
        records.setAudioApps(apps);
        for (platform::ProcessID pid : tapped) {
            const engine::AudioApp* app = records.listed(pid);
            ASSERT_NE(app, nullptr);
            records.change(pid, fieldBit(AppField::tap), [&](AppMixerRecord& r) {
                r.tapped = true;
                r.tappedName = app->name;
                r.settingsKey = app->name;
            });
            engine.recorder.taps.insert(pid);
        }
    }

    platform::VirtualExecutor executor;
    platform::VirtualClock clock{executor};
    platform::SimulatedAudioSystem audio{executor};
    AppRecords records;
    ScriptedTapEngine engine;
};

}  // namespace tessaphone::control::testing
