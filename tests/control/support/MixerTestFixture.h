#pragma once

#include "control/CompressorVariant.h"
#include "control/MixerViewModel.h"
#include "engine/OutputDeviceManager.h"
#include "hotkeys/HotkeyBackend.h"
#include "hotkeys/HotkeyManager.h"
#include "platform/Log.h"
#include "platform/VirtualClock.h"
#include "platform/VirtualExecutor.h"
#include "platform/sim/SimulatedAudioSystem.h"
#include "settings/InMemoryKeyValueStore.h"
#include "settings/KeyValueStore.h"
#include "support/FakeDiscovery.h"
#include "support/FakeSettingsStore.h"
#include "support/FakeTapEngine.h"
#include "support/QtTestApp.h"
#include "support/TestApps.h"
#include "support/TimerRecordingExecutor.h"

#include <gtest/gtest.h>

#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace tessaphone::control {

namespace testing {

// A controller on virtual time over the simulated audio system, with a recording tap engine,
// discovery and settings store, and profiles in memory.
class MixerTest : public ::testing::Test {
protected:
    MixerTest() { qtTestApp(); }
    ~MixerTest() override {
        model.reset();
        devices.reset();
    }

    // Builds the controller, not started; the device list publishes its first listing before this
    // returns.
    MixerViewModel& make() {
        devices = std::make_shared<engine::OutputDeviceManager>(audio, executor);
        model = std::make_unique<MixerViewModel>(timers, audio, clock, defaults, taps, discovery, devices, store);
        executor.runUntilIdle();
        return *model;
    }

    // Builds the controller and starts it as the program does, its hot keys on `hotkeys` (by
    // default a desktop without any global-shortcut service).
    MixerViewModel& makeStarted(
        std::unique_ptr<hotkeys::HotkeyBackend> hotkeys = std::make_unique<hotkeys::UnavailableHotkeyBackend>()) {
        make();
        model->start(std::make_unique<hotkeys::HotkeyManager>(timers, std::move(hotkeys)));
        executor.runUntilIdle();
        return *model;
    }

    // New fakes for the next make(): no taps, calls, records or saves from before.
    void resetFakes() {
        store = std::make_shared<FakeSettingsStore>();
        taps = std::make_shared<FakeTapEngine>();
    }

    // Adds an output device to the simulated system; its volume elements as given (main element
    // at full scale and settable by default).
    platform::AudioObjectID addOutput(const std::string& uid, VolumeElements volumes = {{0, {1.0f, true}}}) {
        return testing::addOutput(audio, uid, std::move(volumes));
    }

    // A refresh whose discovery finds `apps`, in that order: the result is applied as the refresh
    // loop applies it.
    void refreshWith(const std::vector<engine::AudioApp>& apps) {
        discovery->setResult(apps);
        model->refreshAppsSync();
    }

    // One tick of the level loop, run by its timer: virtual time moves on by the loop's interval.
    void levelTick() {
        const auto interval = model->levelTimerInterval();
        ASSERT_TRUE(interval) << "the level loop runs while an application is tapped";
        int ticks = 0;
        const auto counting = QObject::connect(model.get(), &MixerViewModel::levelTicked, [&ticks] { ++ticks; });
        executor.advance(*interval);
        QObject::disconnect(counting);
        ASSERT_EQ(ticks, 1);
    }

    // Lists the apps (through a discovery result, which may already restore saved taps) and
    // taps those of the given ones that are not tapped yet.
    void listAndTap(const std::vector<engine::AudioApp>& apps, const std::vector<platform::ProcessID>& toTap) {
        refreshWith(apps);
        for (auto pid : toTap)
            for (const auto& app : apps)
                if (app.pid == pid && !model->isTapped(pid)) model->toggleTap(app);
    }

    // Whether a solo of `pid`, started and ended now, gives every application back the mute it
    // found: nothing of an earlier solo lingers.
    bool newSoloStartsAfresh(platform::ProcessID pid) {
        auto muted = [this] {
            std::set<platform::ProcessID> pids;
            for (const auto& [each, r] : model->records())
                if (r.muted) pids.insert(each);
            return pids;
        };
        const auto before = muted();
        model->toggleSolo(pid);
        model->toggleSolo(pid);
        return muted() == before;
    }

    platform::VirtualExecutor executor;
    platform::VirtualClock clock{executor};
    // The controller's executor: the virtual one, with its repeating timers written down.
    TimerRecordingExecutor timers{executor};
    platform::SimulatedAudioSystem audio{executor};
    std::shared_ptr<settings::InMemoryKeyValueStore> defaults = std::make_shared<settings::InMemoryKeyValueStore>();
    std::shared_ptr<FakeTapEngine> taps = std::make_shared<FakeTapEngine>();
    std::shared_ptr<FakeDiscovery> discovery = std::make_shared<FakeDiscovery>();
    std::shared_ptr<FakeSettingsStore> store = std::make_shared<FakeSettingsStore>();
    std::shared_ptr<engine::OutputDeviceManager> devices;
    std::unique_ptr<MixerViewModel> model;
};

}  // namespace testing
}  // namespace tessaphone::control
