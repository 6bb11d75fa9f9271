// Per-application controls: each setter writes the controller's map, calls the matching engine
// setter and saves the application's settings (solo and the noise gate save nothing).

// Before any Qt header: Log.h declares a member named like Qt's emit macro.
#include "platform/Log.h"

#include "control/MixerViewModel.h"

#include <cmath>

namespace tessaphone::control {

namespace {

constexpr int kEQBands = 10;

bool finite(const dsp::CompressorPreset& preset) {
    for (const auto& band : preset.bands)
        for (float value : {band.threshold, band.ratio, band.attackMs, band.releaseMs, band.makeupGain, band.lookaheadMs})
            if (!std::isfinite(value)) return false;
    return true;
}

}  // namespace

AppSettings MixerViewModel::makeAppSettings(ProcessID pid, bool keepPresetsAsHeld) const {
    AppSettings settings;
    settings.volume = volume(pid);
    settings.isMuted = mutedPIDs_.count(pid) != 0;
    if (auto entry = appOutputDevices_.find(pid); entry != appOutputDevices_.end())
        settings.outputDeviceUID = entry->second;
    settings.isTapped = tappedPIDs_.count(pid) != 0;
    if (auto entry = eqSettings_.find(pid); entry != eqSettings_.end() && (keepPresetsAsHeld || !entry->second.isFlat()))
        settings.eqPreset = entry->second;
    settings.balance = balance(pid);
    if (auto entry = compressorSettings_.find(pid);
        entry != compressorSettings_.end() && (keepPresetsAsHeld || !entry->second.isOff()))
        settings.compressorPreset = entry->second;
    auto flag = [pid](const PIDMap<bool>& map) {
        auto entry = map.find(pid);
        return entry != map.end() && entry->second;
    };
    settings.limiterEnabled = flag(limiterEnabled_);
    settings.normalizationEnabled = flag(normalizationEnabled_);
    auto entry = stereoWidths_.find(pid);
    settings.stereoWidth = entry != stereoWidths_.end() ? entry->second : 1.0f;
    auto crossfeed = crossfeedAmounts_.find(pid);
    settings.crossfeedAmount = crossfeed != crossfeedAmounts_.end() ? crossfeed->second : 0.0f;
    return settings;
}

void MixerViewModel::saveSettings(ProcessID pid) {
    auto key = tappedBundleIDs_.find(pid);
    if (key == tappedBundleIDs_.end()) return;
    settingsStore_->save(key->second, makeAppSettings(pid, /*keepPresetsAsHeld=*/false));
}

void MixerViewModel::setVolume(int pid, float volume) {
    if (!std::isfinite(volume)) return;
    modify(volumes_, [&](auto& map) { map[pid] = volume; }, &MixerViewModel::volumesChanged);
    tapManager_->setVolume(pid, volume);
    // The engine unmutes a tap whose volume changes; the controller follows it, so that what
    // the views show and what is saved is what is heard.
    if (tappedPIDs_.count(pid) && mutedPIDs_.count(pid))
        modify(mutedPIDs_, [pid](auto& set) { set.erase(pid); }, &MixerViewModel::mutedPIDsChanged);
    saveSettings(pid);
}

void MixerViewModel::toggleMute(int pid) {
    const bool muted = !mutedPIDs_.count(pid);
    modify(
        mutedPIDs_, [&](auto& set) { muted ? (void)set.insert(pid) : (void)set.erase(pid); },
        &MixerViewModel::mutedPIDsChanged);
    tapManager_->setMuted(pid, muted);
    saveSettings(pid);
}

void MixerViewModel::toggleSolo(int pid) {
    if (soloedPIDs_.count(pid)) {
        modify(soloedPIDs_, [pid](auto& set) { set.erase(pid); }, &MixerViewModel::soloedPIDsChanged);
    } else {
        // Only a tapped application has a strip to solo, and to undo the solo with.
        if (!tappedPIDs_.count(pid)) return;
        if (soloedPIDs_.empty()) preSoloMutedPIDs_ = mutedPIDs_;
        modify(soloedPIDs_, [pid](auto& set) { set.insert(pid); }, &MixerViewModel::soloedPIDsChanged);
    }
    applySoloState();
}

void MixerViewModel::applySoloState() {
    auto mute = [this](ProcessID pid, bool muted) {
        modify(
            mutedPIDs_, [&](auto& set) { muted ? (void)set.insert(pid) : (void)set.erase(pid); },
            &MixerViewModel::mutedPIDsChanged);
        tapManager_->setMuted(pid, muted);
    };
    if (!soloedPIDs_.empty()) {
        for (ProcessID pid : PIDSet(tappedPIDs_)) {
            const bool soloed = soloedPIDs_.count(pid) != 0;
            const bool muted = mutedPIDs_.count(pid) != 0;
            if (soloed && muted) mute(pid, false);
            if (!soloed && !muted) mute(pid, true);
        }
        return;
    }
    for (ProcessID pid : PIDSet(tappedPIDs_)) {
        const bool mutedBefore = preSoloMutedPIDs_.count(pid) != 0;
        const bool muted = mutedPIDs_.count(pid) != 0;
        if (mutedBefore && !muted) mute(pid, true);
        if (!mutedBefore && muted) mute(pid, false);
    }
    preSoloMutedPIDs_.clear();
}

void MixerViewModel::setEQ(int pid, int band, float gain) {
    if (!tappedPIDs_.count(pid) || band < 0 || band >= kEQBands || !std::isfinite(gain)) return;
    modify(
        eqSettings_,
        [&](auto& map) {
            dsp::EQPreset preset = map.count(pid) ? dsp::EQPreset(map[pid].gains) : dsp::EQPreset();
            preset.gains[band] = gain;
            map[pid] = preset;
        },
        &MixerViewModel::eqSettingsChanged);
    tapManager_->setEQ(pid, band, gain);
    saveSettings(pid);
}

dsp::EQPreset MixerViewModel::eqPreset(ProcessID pid) const {
    auto entry = eqSettings_.find(pid);
    return entry != eqSettings_.end() ? entry->second : dsp::EQPreset();
}

void MixerViewModel::resetEQ(int pid) {
    modify(eqSettings_, [pid](auto& map) { map[pid] = dsp::EQPreset(); }, &MixerViewModel::eqSettingsChanged);
    for (int band = 0; band < kEQBands; ++band) tapManager_->setEQ(pid, band, 0.0f);
    saveSettings(pid);
}

void MixerViewModel::setCompressor(ProcessID pid, const dsp::CompressorPreset& preset) {
    if (!finite(preset)) return;
    modify(compressorSettings_, [&](auto& map) { map[pid] = preset; }, &MixerViewModel::compressorSettingsChanged);
    tapManager_->setCompressor(pid, preset);
    saveSettings(pid);
}

dsp::CompressorPreset MixerViewModel::getCompressor(ProcessID pid) const {
    auto entry = compressorSettings_.find(pid);
    return entry != compressorSettings_.end() ? entry->second : dsp::CompressorPreset::off();
}

std::vector<float> MixerViewModel::getCompressorGainReduction(ProcessID pid) {
    if (auto reduction = tapManager_->getCompressorGainReduction(pid)) return *reduction;
    return {0.0f, 0.0f, 0.0f};
}

void MixerViewModel::setLimiterEnabled(int pid, bool enabled) {
    modify(limiterEnabled_, [&](auto& map) { map[pid] = enabled; }, &MixerViewModel::limiterEnabledChanged);
    tapManager_->setLimiterEnabled(pid, enabled);
    saveSettings(pid);
}

void MixerViewModel::setNormalizationEnabled(int pid, bool enabled) {
    modify(normalizationEnabled_, [&](auto& map) { map[pid] = enabled; }, &MixerViewModel::normalizationEnabledChanged);
    tapManager_->setNormalizationEnabled(pid, enabled);
    saveSettings(pid);
}

void MixerViewModel::setStereoWidth(int pid, float width) {
    if (!std::isfinite(width)) return;
    modify(stereoWidths_, [&](auto& map) { map[pid] = width; }, &MixerViewModel::stereoWidthsChanged);
    tapManager_->setStereoWidth(pid, width);
    saveSettings(pid);
}

void MixerViewModel::setCrossfeed(int pid, float amount) {
    if (!std::isfinite(amount)) return;
    modify(crossfeedAmounts_, [&](auto& map) { map[pid] = amount; }, &MixerViewModel::crossfeedAmountsChanged);
    tapManager_->setCrossfeed(pid, amount);
    saveSettings(pid);
}

void MixerViewModel::setBalance(int pid, float balance) {
    if (!tappedPIDs_.count(pid) || !std::isfinite(balance)) return;
    modify(balances_, [&](auto& map) { map[pid] = balance; }, &MixerViewModel::balancesChanged);
    tapManager_->setBalance(pid, balance);
    saveSettings(pid);
}

float MixerViewModel::balance(int pid) const {
    auto entry = balances_.find(pid);
    return entry != balances_.end() ? entry->second : 0.0f;
}

void MixerViewModel::setNoiseGate(int pid, bool enabled, float threshold) {
    if (!tappedPIDs_.count(pid) || !std::isfinite(threshold)) return;
    modify(noiseGateEnabled_, [&](auto& map) { map[pid] = enabled; }, &MixerViewModel::noiseGateEnabledChanged);
    modify(noiseGateThresholds_, [&](auto& map) { map[pid] = threshold; }, &MixerViewModel::noiseGateThresholdsChanged);
    tapManager_->setNoiseGate(pid, enabled, threshold);
}

bool MixerViewModel::isNoiseGateOpen(int pid) { return tapManager_->isNoiseGateOpen(pid).value_or(true); }

float MixerViewModel::audioLevel(int pid) const {
    auto entry = audioLevels_.find(pid);
    return entry != audioLevels_.end() ? entry->second : 0.0f;
}

float MixerViewModel::volume(int pid) const {
    auto entry = volumes_.find(pid);
    return entry != volumes_.end() ? entry->second : 1.0f;
}

std::optional<std::string> MixerViewModel::outputDeviceUID(ProcessID pid) const {
    auto entry = appOutputDevices_.find(pid);
    if (entry == appOutputDevices_.end()) return std::nullopt;
    return entry->second;
}

void MixerViewModel::routeApp(ProcessID pid, const std::optional<std::string>& deviceUID) {
    if (!tappedPIDs_.count(pid)) {
        log().error("routeApp: PID %d is not tapped, ignoring", pid);
        return;
    }
    log().info("routeApp: PID %d → %s", pid, deviceUID ? deviceUID->c_str() : "default");
    const bool routed = tapManager_->routeToDevice(pid, deviceUID);
    log().info("routeApp: PID %d result=%s", pid, routed ? "success" : "failed");
    if (!routed) return;
    modify(
        appOutputDevices_,
        [&](auto& map) {
            if (deviceUID)
                map[pid] = *deviceUID;
            else
                map.erase(pid);
        },
        &MixerViewModel::appOutputDevicesChanged);
    saveSettings(pid);
}

}  // namespace tessaphone::control
