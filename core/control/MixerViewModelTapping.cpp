// Tapping, untapping and re-tapping: starting and ending the mixer's handling of one application,
// and re-creating a tap that stopped delivering audio.

// Before any Qt header: Log.h declares a member named like Qt's emit macro.
#include "platform/Log.h"

#include "control/MixerViewModel.h"

#include <cmath>

namespace tessaphone::control {

namespace {

constexpr float kSetThreshold = 0.01f;
constexpr float kDefaultGateThreshold = -60.0f;

bool eqIsSet(const dsp::EQPreset& preset) { return !preset.isFlat(); }
bool compressorIsOn(const dsp::CompressorPreset& preset) { return !preset.isOff(); }

}  // namespace

void MixerViewModel::toggleTap(const engine::AudioApp& app) {
    if (tappedPIDs_.count(app.pid))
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

    const std::string key = settingsKey(app);
    modify(tappedPIDs_, [pid](auto& set) { set.insert(pid); }, &MixerViewModel::tappedPIDsChanged);
    tappedAppNames_[pid] = app.name;
    tappedBundleIDs_[pid] = key;

    if (auto saved = settingsStore_->load(key)) {
        restoreSavedSettings(pid, *saved);
        log().info("Restored settings for '%s' vol=%f", app.name.c_str(), static_cast<double>(saved->volume));
    } else {
        // The engine's new tap already plays at unity.
        modify(volumes_, [pid](auto& map) { map[pid] = 1.0f; }, &MixerViewModel::volumesChanged);
    }
    saveSettings(pid);
    adoptEngineRoute(pid);
    updateLevelTimer();
}

void MixerViewModel::restoreSavedSettings(ProcessID pid, const AppSettings& saved) {
    engine::AudioTapping& engine = *tapManager_;

    modify(volumes_, [&](auto& map) { map[pid] = saved.volume; }, &MixerViewModel::volumesChanged);
    engine.setVolume(pid, saved.volume);

    if (saved.isMuted) {
        modify(mutedPIDs_, [pid](auto& set) { set.insert(pid); }, &MixerViewModel::mutedPIDsChanged);
        engine.setMuted(pid, true);
    }
    if (saved.outputDeviceUID) {
        const auto devices = outputDeviceManager_->availableDevices();
        const bool available = std::any_of(devices.begin(), devices.end(),
                                           [&](const engine::OutputDevice& d) { return d.uid == *saved.outputDeviceUID; });
        if (available && engine.routeToDevice(pid, saved.outputDeviceUID))
            modify(appOutputDevices_, [&](auto& map) { map[pid] = *saved.outputDeviceUID; },
                   &MixerViewModel::appOutputDevicesChanged);
    }
    if (saved.eqPreset && eqIsSet(*saved.eqPreset)) {
        const dsp::EQPreset preset(saved.eqPreset->gains);
        modify(eqSettings_, [&](auto& map) { map[pid] = preset; }, &MixerViewModel::eqSettingsChanged);
        for (int band = 0; band < static_cast<int>(preset.gains.size()); ++band)
            engine.setEQ(pid, band, preset.gains[band]);
    }
    if (std::fabs(saved.balance) > kSetThreshold) {
        modify(balances_, [&](auto& map) { map[pid] = saved.balance; }, &MixerViewModel::balancesChanged);
        engine.setBalance(pid, saved.balance);
    }
    if (saved.compressorPreset && compressorIsOn(*saved.compressorPreset)) {
        modify(compressorSettings_, [&](auto& map) { map[pid] = *saved.compressorPreset; },
               &MixerViewModel::compressorSettingsChanged);
        engine.setCompressor(pid, *saved.compressorPreset);
    }
    if (saved.limiterEnabled) {
        modify(limiterEnabled_, [pid](auto& map) { map[pid] = true; }, &MixerViewModel::limiterEnabledChanged);
        engine.setLimiterEnabled(pid, true);
    }
    if (saved.normalizationEnabled) {
        modify(normalizationEnabled_, [pid](auto& map) { map[pid] = true; },
               &MixerViewModel::normalizationEnabledChanged);
        engine.setNormalizationEnabled(pid, true);
    }
    if (std::fabs(saved.stereoWidth - 1.0f) > kSetThreshold) {
        modify(stereoWidths_, [&](auto& map) { map[pid] = saved.stereoWidth; }, &MixerViewModel::stereoWidthsChanged);
        engine.setStereoWidth(pid, saved.stereoWidth);
    }
    if (saved.crossfeedAmount > kSetThreshold) {
        modify(crossfeedAmounts_, [&](auto& map) { map[pid] = saved.crossfeedAmount; },
               &MixerViewModel::crossfeedAmountsChanged);
        engine.setCrossfeed(pid, saved.crossfeedAmount);
    }
}

void MixerViewModel::untap(const engine::AudioApp& app) {
    const ProcessID pid = app.pid;
    auto keyEntry = tappedBundleIDs_.find(pid);
    const std::string key = keyEntry != tappedBundleIDs_.end() ? keyEntry->second : settingsKey(app);

    AppSettings settings = makeAppSettings(pid, /*keepPresetsAsHeld=*/true);
    settings.isTapped = false;
    settingsStore_->save(key, settings);

    // The recorders belong to the tap: finish the file while the tap still feeds it.
    if (recordingPIDs_.count(pid)) stopRecording(pid);

    tapManager_->removeTap(pid);

    auto erasePID = [pid](auto& container) { container.erase(pid); };
    modify(tappedPIDs_, erasePID, &MixerViewModel::tappedPIDsChanged);
    modify(mutedPIDs_, erasePID, &MixerViewModel::mutedPIDsChanged);
    tappedAppNames_.erase(pid);
    tappedBundleIDs_.erase(pid);
    modify(volumes_, erasePID, &MixerViewModel::volumesChanged);
    modify(appOutputDevices_, erasePID, &MixerViewModel::appOutputDevicesChanged);
    modify(eqSettings_, erasePID, &MixerViewModel::eqSettingsChanged);
    modify(audioLevels_, erasePID, &MixerViewModel::audioLevelsChanged);
    modify(balances_, erasePID, &MixerViewModel::balancesChanged);
    modify(compressorSettings_, erasePID, &MixerViewModel::compressorSettingsChanged);
    stallPollCounts_.erase(pid);
    hasReceivedAudio_.erase(pid);
    silentSinceAudioCount_.erase(pid);

    // A solo must not outlive its strip: the other applications would stay muted with nothing
    // left to undo it.
    if (soloedPIDs_.count(pid)) {
        modify(soloedPIDs_, erasePID, &MixerViewModel::soloedPIDsChanged);
        applySoloState();
    }
    updateLevelTimer();
}

void MixerViewModel::retap(ProcessID pid) {
    // A recording cannot survive its tap: finish the file first.
    if (recordingPIDs_.count(pid)) stopRecording(pid);

    tapManager_->removeTap(pid);
    if (!tapManager_->createTap(pid, std::nullopt)) return;
    replayTapState(pid);
}

void MixerViewModel::replayTapState(ProcessID pid) {
    engine::AudioTapping& engine = *tapManager_;

    // Volume first: the engine's setVolume also unmutes.
    engine.setVolume(pid, volume(pid));
    if (mutedPIDs_.count(pid)) engine.setMuted(pid, true);

    if (auto routed = appOutputDevices_.find(pid); routed != appOutputDevices_.end()) {
        if (findDeviceID(routed->second)) {
            engine.routeToDevice(pid, routed->second);
        } else {
            // The device is gone: the new tap plays on the default output, and the views say so.
            modify(appOutputDevices_, [pid](auto& map) { map.erase(pid); }, &MixerViewModel::appOutputDevicesChanged);
        }
    }
    if (auto eq = eqSettings_.find(pid); eq != eqSettings_.end() && eqIsSet(eq->second)) {
        const dsp::EQPreset preset(eq->second.gains);
        for (int band = 0; band < static_cast<int>(preset.gains.size()); ++band)
            engine.setEQ(pid, band, preset.gains[band]);
    }
    if (auto entry = balances_.find(pid); entry != balances_.end()) engine.setBalance(pid, entry->second);
    if (auto entry = compressorSettings_.find(pid); entry != compressorSettings_.end() && compressorIsOn(entry->second))
        engine.setCompressor(pid, entry->second);
    if (auto entry = limiterEnabled_.find(pid); entry != limiterEnabled_.end() && entry->second)
        engine.setLimiterEnabled(pid, true);
    if (auto entry = normalizationEnabled_.find(pid); entry != normalizationEnabled_.end() && entry->second)
        engine.setNormalizationEnabled(pid, true);
    if (auto entry = stereoWidths_.find(pid); entry != stereoWidths_.end()) engine.setStereoWidth(pid, entry->second);
    if (auto entry = crossfeedAmounts_.find(pid); entry != crossfeedAmounts_.end())
        engine.setCrossfeed(pid, entry->second);
    if (auto entry = noiseGateEnabled_.find(pid); entry != noiseGateEnabled_.end()) {
        auto threshold = noiseGateThresholds_.find(pid);
        engine.setNoiseGate(pid, entry->second,
                            threshold != noiseGateThresholds_.end() ? threshold->second : kDefaultGateThreshold);
    }
}

}  // namespace tessaphone::control
