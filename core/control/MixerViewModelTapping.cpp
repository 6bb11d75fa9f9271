// Tapping, untapping and re-tapping: starting and ending the mixer's handling of one application,
// and re-creating a tap that stopped delivering audio.

// Before any Qt header: Log.h declares a member named like Qt's emit macro.
#include "platform/Log.h"

#include "control/MixerViewModel.h"

#include <algorithm>

namespace tessaphone::control {

namespace {

// The fields a replay or restore may write.
constexpr AppFields kSettingFields =
    fields(AppField::volume, AppField::muted, AppField::outputDevice, AppField::eq, AppField::balance,
           AppField::compressor, AppField::limiter, AppField::normalization, AppField::stereoWidth,
           AppField::crossfeed, AppField::noiseGate);

}  // namespace

void MixerViewModel::toggleTap(const engine::AudioApp& app) {
    const RowBatch batch(*this);
    if (isTapped(app.pid))
        untap(app);
    else
        tap(app);
}

void MixerViewModel::toggleTapForPID(int pid) {
    for (const auto& app : audioApps_)
        if (app.pid == pid) return toggleTap(app);
}

void MixerViewModel::tap(const engine::AudioApp& app) {
    const ProcessID pid = app.pid;
    if (!tapManager_->createTap(pid, app.audioObjectID)) return;

    recordNewTap(app);
    takeSavedSettings(app);
    saveSettings(pid);
    adoptEngineRoute(pid);
    updateLevelTimer();
}

void MixerViewModel::takeSavedSettings(const engine::AudioApp& app) {
    if (auto saved = settingsStore_->load(settingsKey(app))) {
        restoreSavedSettings(app.pid, *saved);
        log().info("Restored settings for '%s' vol=%f", app.name.c_str(), static_cast<double>(saved->volume));
    } else {
        // The engine's new tap already plays at unity.
        change(app.pid, fieldBit(AppField::volume), [](AppMixerRecord& r) { r.volume = 1.0f; });
    }
}

void MixerViewModel::restoreSavedSettings(ProcessID pid, const AppSettings& saved) {
    change(pid, kSettingFields, [&](AppMixerRecord& r) {
        r.restore(saved);
        const auto devices = outputDeviceManager_->availableDevices();
        r.replay(
            *tapManager_, pid,
            [&](const std::string& uid) {
                return std::any_of(devices.begin(), devices.end(),
                                   [&](const engine::OutputDevice& d) { return d.uid == uid; });
            },
            /*forgetFailedRoute=*/true);
    });
}

void MixerViewModel::untap(const engine::AudioApp& app) {
    const ProcessID pid = app.pid;
    const AppMixerRecord* r = record(pid);
    const std::string key = r && r->settingsKey ? *r->settingsKey : settingsKey(app);

    AppSettings settings = r ? r->settings(/*keepPresetsAsHeld=*/true) : AppMixerRecord{}.settings(true);
    settings.isTapped = false;
    settingsStore_->save(key, settings);
    if (r) keepNoiseGate(*r);

    // The recorders belong to the tap: finish the file while the tap still feeds it.
    if (isRecording(pid)) stopRecording(pid);

    tapManager_->removeTap(pid);
    stallPollCounts_.erase(pid);
    hasReceivedAudio_.erase(pid);
    silentSinceAudioCount_.erase(pid);
    const bool soloed = r && r->soloed;
    eraseRecord(pid);
    // A solo must not outlive its strip: the other applications would stay muted with nothing
    // left to undo it.
    if (soloed) applySoloState();
    updateLevelTimer();
}

void MixerViewModel::endSoloOf(ProcessID pid) {
    const AppMixerRecord* r = record(pid);
    if (!r || !r->soloed) return;
    change(pid, fieldBit(AppField::soloed), [](AppMixerRecord& rec) { rec.soloed = false; });
    applySoloState();
}

void MixerViewModel::retap(ProcessID pid) {
    const RowBatch batch(*this);
    // A recording cannot survive its tap: finish the file first.
    if (isRecording(pid)) stopRecording(pid);

    tapManager_->removeTap(pid);
    if (!tapManager_->createTap(pid, std::nullopt)) return;
    replayTapState(pid);
}

void MixerViewModel::replayTapState(ProcessID pid) {
    change(pid, fieldBit(AppField::outputDevice), [&](AppMixerRecord& r) {
        r.replay(
            *tapManager_, pid, [this](const std::string& uid) { return findDeviceID(uid).has_value(); },
            /*forgetFailedRoute=*/false);
    });
}

}  // namespace tessaphone::control
