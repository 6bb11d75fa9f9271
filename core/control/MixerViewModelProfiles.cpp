// Profiles: named snapshots of the whole mixer, saved, applied, updated, renamed and deleted from
// the console's profiles strip. Applying one never writes the per-application settings store.

// Before any Qt header: Log.h declares a member named like Qt's emit macro.
#include "platform/Log.h"

#include "control/MixerViewModel.h"

#include "control/ProfileStore.h"
#include "control/ProfilesModel.h"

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
    for (const auto& [pid, record] : model.records()) {
        if (!record.tapped || !record.settingsKey) continue;
        snapshot[*record.settingsKey] = record.settings(/*keepPresetsAsHeld=*/false);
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
    audioProfiles_ = profileStore_->loadAll();
    profiles_->sync(audioProfiles_, activeProfileID_);
    emit audioProfilesChanged();
}

void MixerViewModel::saveCurrentAsProfile(const QString& name, const QString& icon) {
    AudioProfile profile{QUuid::createUuid(), name.toStdString(), icon.toStdString(),
                         secondsSinceReferenceDate(clock_.wallNow()), appSnapshot(*this), globalSnapshot(*this)};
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
    const RowBatch batch(*this);
    const platform::Log& log = profilesLog();

    // A running solo ends first, with the mutes it made undone; the profile's own mute states
    // then land on the applications as they were before the solo.
    if (!pidsWhere(&AppMixerRecord::soloed).empty()) {
        for (ProcessID pid : PIDSet(pidsWhere(&AppMixerRecord::soloed)))
            change(pid, fieldBit(AppField::soloed), [](AppMixerRecord& r) { r.soloed = false; });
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
    for (const auto& [pid, record] : records_)
        if (record.tapped && record.settingsKey) pidForKey[*record.settingsKey] = pid;

    for (const auto& [key, settings] : profile.appSettings) {
        auto found = pidForKey.find(key);
        if (found == pidForKey.end()) {
            log.debug("Profile skip: %s not currently tapped", key.c_str());
            continue;
        }
        const ProcessID pid = found->second;

        tapManager_->setVolume(pid, settings.volume);
        // After the volume: the engine's volume setter clears its mute flag.
        tapManager_->setMuted(pid, settings.isMuted);

        std::optional<std::string> device = outputDeviceUID(pid);
        if (!settings.outputDeviceUID) {
            if (device) {
                tapManager_->routeToDevice(pid, std::nullopt);
                device.reset();
            }
        } else if (tapManager_->routeToDevice(pid, settings.outputDeviceUID)) {
            device = settings.outputDeviceUID;
        }

        const bool eqSet = settings.eqPreset && !settings.eqPreset->isFlat();
        for (int band = 0; band < kProfileEQBands; ++band) {
            const auto& gains = settings.eqPreset ? settings.eqPreset->gains : std::vector<float>{};
            const float gain = eqSet && static_cast<std::size_t>(band) < gains.size() ? gains[band] : 0.0f;
            tapManager_->setEQ(pid, band, gain);
        }
        tapManager_->setBalance(pid, settings.balance);
        const bool compressorOn = settings.compressorPreset && !settings.compressorPreset->isOff();
        tapManager_->setCompressor(pid, compressorOn ? *settings.compressorPreset : dsp::CompressorPreset::off());
        tapManager_->setLimiterEnabled(pid, settings.limiterEnabled);
        tapManager_->setNormalizationEnabled(pid, settings.normalizationEnabled);
        tapManager_->setStereoWidth(pid, settings.stereoWidth);
        tapManager_->setCrossfeed(pid, settings.crossfeedAmount);

        change(pid,
               fields(AppField::volume, AppField::muted, AppField::outputDevice, AppField::eq, AppField::balance,
                      AppField::compressor, AppField::limiter, AppField::normalization, AppField::stereoWidth,
                      AppField::crossfeed),
               [&](AppMixerRecord& r) {
                   r.volume = settings.volume;
                   r.muted = settings.isMuted;
                   r.outputDeviceUID = device;
                   r.eq = eqSet ? std::optional(*settings.eqPreset) : std::nullopt;
                   r.balance = settings.balance;
                   r.compressor = compressorOn ? settings.compressorPreset : std::nullopt;
                   r.limiterEnabled = settings.limiterEnabled;
                   r.normalizationEnabled = settings.normalizationEnabled;
                   r.stereoWidth = settings.stereoWidth;
                   r.crossfeedAmount = settings.crossfeedAmount;
               });

        log.info("Profile applied: %s vol=%f", key.c_str(), static_cast<double>(settings.volume));
    }

    setActiveProfileID(profile.id);
}

}  // namespace tessaphone::control
