/*
 * Taps and untaps applications for the mixer. Each path drives the engine's tap, the per-process
 * records, the settings store, recording and level monitoring in a fixed order. Tapping creates
 * the engine tap first and touches records only when that succeeds. It then restores saved
 * settings, saves them, and adopts the engine's route. Untapping saves the settings and any kept
 * noise gate, then finishes the recording before the tap and its record go. Retap and dead-tap
 * rebuild re-create a tap and replay the recorded state onto it.
 */
#include "control/TapControl.h"

#include <algorithm>

#include "control/AppControls.h"
#include "control/AppRecords.h"
#include "control/AudioDeviceQueries.h"
#include "control/LevelMonitor.h"
#include "control/RecordingControl.h"
#include "control/ViewModelLog.h"
#include "platform/Log.h"

namespace tessaphone::control {

namespace {

// The fields a replay or restore may write.
constexpr AppFields kSettingFields = kSavedFields | fieldBit(AppField::noiseGate);

}  // namespace

TapControl::TapControl(AppRecords& records, engine::AudioTapping& engine, SettingsStoring& settingsStore,
                       engine::OutputDeviceManager& devices, platform::AudioSystem& audioSystem, AppControls& controls,
                       RecordingControl& recording, LevelMonitor& levels)
    : records_(records),
      engine_(engine),
      settingsStore_(settingsStore),
      devices_(devices),
      audioSystem_(audioSystem),
      controls_(controls),
      recording_(recording),
      levels_(levels) {}

std::string TapControl::settingsKey(const engine::AudioApp& app) {
    // An application without a bundle identifier shares its key with any other application of the
    // same name.
    return app.bundleIdentifier ? *app.bundleIdentifier : app.name;
}

bool TapControl::deviceExists(const std::string& uid) const { return deviceWithUID(audioSystem_, uid).has_value(); }

void TapControl::toggleTap(const engine::AudioApp& app) {
    // The batch is held for the whole toggle, spanning every record change that either branch
    // makes.
    const AppRecords::Batch batch(records_);
    if (records_.isTapped(app.pid)) untap(app);
    else tap(app);
}

void TapControl::tap(const engine::AudioApp& app) {
    const ProcessID pid = app.pid;
    // Nothing is recorded when the engine cannot make the tap.
    if (!engine_.createTap(pid, app.audioObjectID)) return;

    recordNewTap(app);
    takeSavedSettings(app);
    // Settings are saved before the route is adopted. adoptEngineRoute saves again only when it
    // adds a route.
    controls_.saveSettings(pid);
    adoptEngineRoute(pid);
    levels_.updateTimer();
}

void TapControl::takeSavedSettings(const engine::AudioApp& app) {
    if (auto saved = settingsStore_.load(settingsKey(app))) {
        restoreSavedSettings(app.pid, *saved);
        viewModelLog().info("Restored settings for '%s' vol=%f", app.name.c_str(), static_cast<double>(saved->volume));
    } else {
        // The engine's new tap already plays at unity.
        records_.change(app.pid, fieldBit(AppField::volume), [](AppMixerRecord& r) { r.volume = 1.0f; });
    }
}

void TapControl::restoreSavedSettings(ProcessID pid, const AppSettings& saved) {
    records_.change(pid, kSettingFields, [&](AppMixerRecord& r) {
        r.restore(saved);
        const auto devices = devices_.availableDevices();
        // The device list is taken once before replay, and a route is checked against that list.
        // forgetFailedRoute is set here, unlike in replayTapState.
        r.replay(engine_, pid, AppMixerRecord::ReplayMode::newTap,
                 {[&](const std::string& uid) {
                      return std::any_of(devices.begin(), devices.end(),
                                         [&](const engine::OutputDevice& d) { return d.uid == uid; });
                  },
                  /*forgetFailedRoute=*/true, /*playingOn=*/std::nullopt});
    });
}

void TapControl::untap(const engine::AudioApp& app) {
    const ProcessID pid = app.pid;
    const AppMixerRecord* r = records_.record(pid);
    // The key recorded at tap time wins over one computed now, so settings go back under the key
    // they were loaded from.
    const std::string key = r && r->settingsKey ? *r->settingsKey : settingsKey(app);

    // With no record, default settings are saved, so the store still marks the application
    // untapped.
    AppSettings settings = r ? r->settings(/*keepPresetsAsHeld=*/true) : AppMixerRecord{}.settings(true);
    settings.isTapped = false;
    settingsStore_.save(key, settings);
    if (r) keepNoiseGate(*r);

    // The recorders belong to the tap: finish the file while the tap still feeds it.
    recording_.stopIfRecording(pid);

    engine_.removeTap(pid);
    levels_.forgetStalls(pid);
    // The solo flag is read before erase removes the record.
    const bool soloed = r && r->soloed;
    records_.erase(pid);
    // A solo must not outlive its strip: the other applications would stay muted with nothing
    // left to undo it.
    if (soloed) controls_.applySoloState();
    levels_.updateTimer();
}

void TapControl::retap(ProcessID pid) {
    const AppRecords::Batch batch(records_);
    // A recording cannot survive its tap: finish the file first.
    recording_.stopIfRecording(pid);

    engine_.removeTap(pid);
    // If the new tap cannot be made, the process is left without one and no state is replayed.
    if (!engine_.createTap(pid, std::nullopt)) return;
    replayTapState(pid);
}

bool TapControl::rebuildDeadTap(const engine::AudioApp& app) {
    const ProcessID pid = app.pid;
    const AppMixerRecord* r = records_.record(pid);
    // The volume is read first, because the record is marked untapped before the new tap exists.
    const float volume = r ? r->volumeOrUnity() : 1.0f;
    // The recorders belong to the tap: finish the file before the tap goes.
    recording_.stopIfRecording(pid);
    engine_.removeTap(pid);
    // Marking the record untapped before createTap means a failure leaves the process untapped
    // with its other entries, as the header promises.
    records_.change(pid, fieldBit(AppField::tap), [](AppMixerRecord& rec) { rec.tapped = false; });
    if (!engine_.createTap(pid, app.audioObjectID)) return false;

    records_.change(pid, fields(AppField::tap, AppField::volume), [&](AppMixerRecord& rec) {
        rec.tapped = true;
        rec.volume = volume;
    });
    // The rebuilt tap gets the whole per-application state the controller shows, as a re-created
    // stalled tap does.
    replayTapState(pid);
    // Only the volume is carried over directly; replayTapState hands the new tap everything else.
    return true;
}

void TapControl::replayTapState(ProcessID pid) {
    records_.change(pid, fieldBit(AppField::outputDevice), [&](AppMixerRecord& r) {
        r.replay(engine_, pid, AppMixerRecord::ReplayMode::newTap,
                 {[this](const std::string& uid) { return deviceExists(uid); }, /*forgetFailedRoute=*/false,
                  /*playingOn=*/std::nullopt});
    });
}

void TapControl::recordNewTap(const engine::AudioApp& app) {
    const std::string key = settingsKey(app);
    records_.change(app.pid, fieldBit(AppField::tap), [&](AppMixerRecord& r) {
        r.tapped = true;
        r.tappedName = app.name;
        r.settingsKey = key;
        r.tapFormat = engine_.streamFormat(app.pid);
    });
    // A gate kept from an earlier untap in this run is used once and then erased. It is set on
    // both the record and the engine.
    auto gate = keptNoiseGates_.find(key);
    if (gate == keptNoiseGates_.end()) return;
    const auto [enabled, threshold] = gate->second;
    keptNoiseGates_.erase(gate);
    records_.change(app.pid, fieldBit(AppField::noiseGate), [&](AppMixerRecord& r) {
        r.noiseGateEnabled = enabled;
        r.noiseGateThreshold = threshold;
    });
    engine_.setNoiseGate(app.pid, enabled, threshold);
}

void TapControl::keepNoiseGate(const AppMixerRecord& r) {
    // Only a gate whose enabled flag is set is kept, and a missing threshold falls back to the
    // default. For example, an enabled gate with no threshold is kept as {true,
    // kDefaultGateThreshold}.
    if (!r.settingsKey || !r.noiseGateEnabled) return;
    keptNoiseGates_[*r.settingsKey] = {*r.noiseGateEnabled,
                                       r.noiseGateThreshold.value_or(AppMixerRecord::kDefaultGateThreshold)};
}

void TapControl::adoptEngineRoute(ProcessID pid) {
    const AppMixerRecord* r = records_.record(pid);
    // A route the record already holds is kept. Only a record without one takes the engine's
    // route.
    if (r && r->outputDeviceUID) return;
    auto route = engine_.getOutputDeviceUID(pid);
    if (!route) return;
    records_.change(pid, fieldBit(AppField::outputDevice), [&](AppMixerRecord& rec) { rec.outputDeviceUID = route; });
    controls_.saveSettings(pid);
}

}  // namespace tessaphone::control
