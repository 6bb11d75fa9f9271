// Profiles: named snapshots of the whole mixer, saved, applied, updated, renamed and deleted from
// the console's profiles strip. Applying one never writes the per-application settings store.

// Before any Qt header: Log.h declares a member named like Qt's emit macro.
#include "platform/Log.h"

#include "control/MixerViewModel.h"

#include "control/ProfileStore.h"

namespace tessaphone::control {

namespace {

constexpr int kProfileEQBands = 10;

const platform::Log& profilesLog() {
    static const platform::Log logger("Profiles");
    return logger;
}

// The tapped applications that have a settings key, each under its key; of two processes with
// one key the later one wins. Equaliser and compressor presets go in only when set.
std::map<std::string, AppSettings> appSnapshot(const MixerViewModel& model) {
    std::map<std::string, AppSettings> snapshot;
    for (auto pid : model.tappedPIDs()) {
        auto key = model.tappedBundleIDs().find(pid);
        if (key == model.tappedBundleIDs().end()) continue;
        snapshot[key->second] = model.makeAppSettings(pid, /*keepPresetsAsHeld=*/false);
    }
    return snapshot;
}

GlobalSettings globalSnapshot(const MixerViewModel& model) {
    return GlobalSettings{model.masterVolume(), model.isMasterMuted(), model.recordingFormat(), model.recordingMode()};
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& MixerViewModel::profileIcons() {
    static const std::vector<std::pair<std::string, std::string>> icons = {
        {"slider.horizontal.3", "Mixer"}, {"gamecontroller", "Gaming"},   {"headphones", "Headphones"},
        {"laptopcomputer", "Laptop"},     {"music.note", "Music"},        {"mic", "Microphone"},
        {"person.2", "Meeting"},          {"moon", "Night"},              {"sun.max", "Day"},
        {"speaker.wave.3", "Speakers"},   {"film", "Media"},              {"gear", "Custom"},
    };
    return icons;
}

void MixerViewModel::loadProfiles() {
    publish(audioProfiles_, profileStore_->loadAll(), &MixerViewModel::audioProfilesChanged);
}

void MixerViewModel::saveCurrentAsProfile(const std::string& name, const std::string& icon) {
    AudioProfile profile{QUuid::createUuid(), name, icon, secondsSinceReferenceDate(clock_.wallNow()),
                         appSnapshot(*this), globalSnapshot(*this)};
    profileStore_->save(profile);
    loadProfiles();
    setActiveProfileID(profile.id);
}

void MixerViewModel::updateProfile(const QUuid& id) {
    auto profile = profileStore_->load(id);
    if (!profile) return;
    profile->appSettings = appSnapshot(*this);
    profile->globalSettings = globalSnapshot(*this);
    profileStore_->save(*profile);
    loadProfiles();
}

void MixerViewModel::renameProfile(const QUuid& id, const std::string& name) {
    auto profile = profileStore_->load(id);
    if (!profile) return;
    profile->name = name;
    profileStore_->save(*profile);
    loadProfiles();
}

void MixerViewModel::deleteProfile(const QUuid& id) {
    profileStore_->remove(id);
    loadProfiles();
    if (activeProfileID_ == id) setActiveProfileID(std::nullopt);
}

void MixerViewModel::applyProfile(const AudioProfile& profile) {
    const platform::Log& log = profilesLog();

    // A running solo ends first, with the mutes it made undone; the profile's own mute states
    // then land on the applications as they were before the solo.
    if (!soloedPIDs_.empty()) {
        publish(soloedPIDs_, PIDSet{}, &MixerViewModel::soloedPIDsChanged);
        applySoloState();
    }

    // The master volume is the devices' volume, and mute-all remembers the volume to return to:
    // both go through the master controls, so that what is shown is what is heard.
    const GlobalSettings& global = profile.globalSettings;
    if (global.isMasterMuted) {
        if (!isMasterMuted_) toggleMuteAll();
    } else {
        if (isMasterMuted_) toggleMuteAll();
        setMasterVolume(global.masterVolume);
    }
    setRecordingFormat(global.recordingFormat);
    setRecordingMode(global.recordingMode);

    std::map<std::string, ProcessID> pidForKey;
    for (const auto& [pid, key] : tappedBundleIDs_) pidForKey[key] = pid;

    for (const auto& [key, settings] : profile.appSettings) {
        auto found = pidForKey.find(key);
        if (found == pidForKey.end()) {
            log.debug("Profile skip: %s not currently tapped", key.c_str());
            continue;
        }
        const ProcessID pid = found->second;

        modify(volumes_, [&](auto& map) { map[pid] = settings.volume; }, &MixerViewModel::volumesChanged);
        tapManager_->setVolume(pid, settings.volume);
        // After the volume: the engine's volume setter clears its mute flag.
        modify(
            mutedPIDs_, [&](auto& set) { settings.isMuted ? (void)set.insert(pid) : (void)set.erase(pid); },
            &MixerViewModel::mutedPIDsChanged);
        tapManager_->setMuted(pid, settings.isMuted);

        if (!settings.outputDeviceUID) {
            if (appOutputDevices_.count(pid)) {
                tapManager_->routeToDevice(pid, std::nullopt);
                modify(appOutputDevices_, [pid](auto& map) { map.erase(pid); }, &MixerViewModel::appOutputDevicesChanged);
            }
        } else if (tapManager_->routeToDevice(pid, settings.outputDeviceUID)) {
            modify(
                appOutputDevices_, [&](auto& map) { map[pid] = *settings.outputDeviceUID; },
                &MixerViewModel::appOutputDevicesChanged);
        }

        if (settings.eqPreset && !settings.eqPreset->isFlat()) {
            const dsp::EQPreset& preset = *settings.eqPreset;
            modify(eqSettings_, [&](auto& map) { map[pid] = preset; }, &MixerViewModel::eqSettingsChanged);
            for (int band = 0; band < kProfileEQBands; ++band)
                tapManager_->setEQ(pid, band,
                                   static_cast<std::size_t>(band) < preset.gains.size() ? preset.gains[band] : 0.0f);
        } else {
            modify(eqSettings_, [pid](auto& map) { map.erase(pid); }, &MixerViewModel::eqSettingsChanged);
            for (int band = 0; band < kProfileEQBands; ++band) tapManager_->setEQ(pid, band, 0.0f);
        }

        modify(balances_, [&](auto& map) { map[pid] = settings.balance; }, &MixerViewModel::balancesChanged);
        tapManager_->setBalance(pid, settings.balance);

        if (settings.compressorPreset && !settings.compressorPreset->isOff()) {
            modify(
                compressorSettings_, [&](auto& map) { map[pid] = *settings.compressorPreset; },
                &MixerViewModel::compressorSettingsChanged);
            tapManager_->setCompressor(pid, *settings.compressorPreset);
        } else {
            modify(compressorSettings_, [pid](auto& map) { map.erase(pid); }, &MixerViewModel::compressorSettingsChanged);
            tapManager_->setCompressor(pid, dsp::CompressorPreset::off());
        }

        modify(
            limiterEnabled_, [&](auto& map) { map[pid] = settings.limiterEnabled; }, &MixerViewModel::limiterEnabledChanged);
        tapManager_->setLimiterEnabled(pid, settings.limiterEnabled);
        modify(
            normalizationEnabled_, [&](auto& map) { map[pid] = settings.normalizationEnabled; },
            &MixerViewModel::normalizationEnabledChanged);
        tapManager_->setNormalizationEnabled(pid, settings.normalizationEnabled);
        modify(stereoWidths_, [&](auto& map) { map[pid] = settings.stereoWidth; }, &MixerViewModel::stereoWidthsChanged);
        tapManager_->setStereoWidth(pid, settings.stereoWidth);
        modify(
            crossfeedAmounts_, [&](auto& map) { map[pid] = settings.crossfeedAmount; },
            &MixerViewModel::crossfeedAmountsChanged);
        tapManager_->setCrossfeed(pid, settings.crossfeedAmount);

        log.info("Profile applied: %s vol=%f", key.c_str(), static_cast<double>(settings.volume));
    }

    setActiveProfileID(profile.id);
}

}  // namespace tessaphone::control
