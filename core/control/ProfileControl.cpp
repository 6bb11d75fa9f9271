/*
 * Turns the mixer into named profiles and back. Snapshots gather each tapped application's
 * settings under its settings key, plus the master and recording globals. Save, update, rename and
 * remove go through the ProfileStore, then load() re-reads the list and syncs the model so the
 * view follows. Applying matches the profile's keys to the processes tapped now and changes their
 * records inside one records batch. It goes through the master and recording controls for the
 * globals. The active profile id is held here and handed to the model at every sync.
 */
#include "control/ProfileControl.h"

#include "control/AppControls.h"
#include "control/AppRecords.h"
#include "control/MasterVolume.h"
#include "control/ProfileStore.h"
#include "control/ProfilesModel.h"
#include "control/RecordingControl.h"
#include "platform/Log.h"

namespace tessaphone::control {

namespace {

const platform::Log& profilesLog() {
    static const platform::Log logger("Profiles");
    return logger;
}

}  // namespace

// The member order in the header puts store_ before profiles_, so the store exists when profiles_
// is filled from store_->loadAll(); reordering those members would read through an empty pointer.
ProfileControl::ProfileControl(AppRecords& records, engine::AudioTapping& engine, Parts parts, const platform::Clock& clock,
                               std::shared_ptr<settings::KeyValueStore> defaults)
    : records_(records),
      engine_(engine),
      parts_(parts),
      clock_(clock),
      store_(std::make_unique<ProfileStore>(std::move(defaults))),
      model_(new ProfilesModel(this)),
      profiles_(store_->loadAll()) {
    // activeProfileID_ is still empty here, so the first sync flags no row as active.
    model_->sync(profiles_, activeProfileID_);
}

ProfileControl::~ProfileControl() = default;

const std::vector<std::pair<std::string, std::string>>& ProfileControl::icons() {
    static const std::vector<std::pair<std::string, std::string>> icons = {
        {"slider.horizontal.3", "Mixer"},
        {"gamecontroller", "Gaming"},
        {"headphones", "Headphones"},
        {"laptopcomputer", "Laptop"},
        {"music.note", "Music"},
        {"mic", "Microphone"},
        {"person.2", "Meeting"},
        {"moon", "Night"},
        {"sun.max", "Day"},
        {"speaker.wave.3", "Speakers"},
        {"film", "Media"},
        {"gear", "Custom"},
    };
    return icons;
}

// The signal is emitted even when the id is unchanged; the model itself only re-flags rows when
// the id differs.
void ProfileControl::setActiveProfileID(std::optional<QUuid> id) {
    activeProfileID_ = id;
    model_->sync(profiles_, activeProfileID_);
    emit activeProfileIDChanged();
}

// The tapped applications that have a settings key, each under its key; of two processes with
// one key the later one wins. Equaliser and compressor presets go in only when set.
std::map<std::string, AppSettings> ProfileControl::appSnapshot() const {
    std::map<std::string, AppSettings> snapshot;
    for (const auto& [pid, record] : records_.all()) {
        if (!record.tapped || !record.settingsKey) continue;
        snapshot[*record.settingsKey] = record.settings(/*keepPresetsAsHeld=*/false);
    }
    return snapshot;
}

GlobalSettings ProfileControl::globalSnapshot() const {
    return GlobalSettings{parts_.master.volume(), parts_.master.isMuted(), parts_.recording.format(),
                          parts_.recording.mode()};
}

// The store answers from its cache after its first successful read, so this mostly republishes the
// list it just changed; rows are synced before profilesChanged so listeners see the new rows.
void ProfileControl::load() {
    profiles_ = store_->loadAll();
    model_->sync(profiles_, activeProfileID_);
    emit profilesChanged();
}

// load() runs before setActiveProfileID so the new row already exists when the model flags it
// active.
void ProfileControl::saveCurrent(const std::string& name, const std::string& icon) {
    AudioProfile profile{QUuid::createUuid(), name, icon, secondsSinceReferenceDate(clock_.wallNow()), appSnapshot(),
                         globalSnapshot()};
    store_->save(profile);
    load();
    setActiveProfileID(profile.id);
}

// Only the two snapshots are replaced on the loaded copy; the store's save replaces the profile
// with the same id in place, so its position in the list stays.
void ProfileControl::update(const QUuid& id) {
    auto profile = store_->load(id);
    if (!profile) return;
    profile->appSettings = appSnapshot();
    profile->globalSettings = globalSnapshot();
    store_->save(*profile);
    load();
}

void ProfileControl::rename(const QUuid& id, const std::string& name) {
    auto profile = store_->load(id);
    if (!profile) return;
    profile->name = name;
    store_->save(*profile);
    load();
}

// The list is synced without the row first, so clearing the active id afterwards finds no row left
// to re-flag.
void ProfileControl::remove(const QUuid& id) {
    store_->remove(id);
    load();
    if (activeProfileID_ == id) setActiveProfileID(std::nullopt);
}

// The batch object lives until apply returns, so every record change below happens while it
// exists.
void ProfileControl::apply(const AudioProfile& profile) {
    const AppRecords::Batch batch(records_);
    const platform::Log& log = profilesLog();

    // A running solo ends first, with the mutes it made undone; the profile's own mute states
    // then land on the applications as they were before the solo.
    parts_.controls.endAllSolos();

    // The master volume is the devices' volume, and mute-all remembers the volume to return to:
    // both go through the master controls, so that what is shown is what is heard.
    MasterVolume& master = parts_.master;
    const GlobalSettings& global = profile.globalSettings;
    // toggleMuteAll is called only when the current state differs, so it is never toggled twice. A
    // muted profile leaves the master volume as it is; for an unmuted one the unmute comes before
    // setVolume, so any volume that unmuting brings back is overwritten by the profile's value.
    if (global.isMasterMuted) {
        if (!master.isMuted()) master.toggleMuteAll();
    } else {
        if (master.isMuted()) master.toggleMuteAll();
        master.setVolume(global.masterVolume);
    }
    parts_.recording.setFormat(global.recordingFormat);
    parts_.recording.setMode(global.recordingMode);

    // One pid per key: when two tapped processes share a key, the later one in records_.all()
    // overwrites the earlier, the same choice appSnapshot makes, so only that process receives the
    // saved settings.
    std::map<std::string, platform::ProcessID> pidForKey;
    for (const auto& [pid, record] : records_.all())
        if (record.tapped && record.settingsKey) pidForKey[*record.settingsKey] = pid;

    for (const auto& [key, settings] : profile.appSettings) {
        auto found = pidForKey.find(key);
        if (found == pidForKey.end()) {
            log.debug("Profile skip: %s not currently tapped", key.c_str());
            continue;
        }
        const platform::ProcessID pid = found->second;

        // outputDeviceUID is read before restore so replay is told the device the app plays on
        // now, not the one the saved settings name. The route predicate returns true for every
        // device uid.
        records_.change(pid, kSavedFields, [&](AppMixerRecord& r) {
            const std::optional<std::string> playingOn = r.outputDeviceUID;
            r.restore(settings);
            r.replay(engine_, pid, AppMixerRecord::ReplayMode::profile,
                     {[](const std::string&) { return true; }, /*forgetFailedRoute=*/true, playingOn});
        });

        log.info("Profile applied: %s vol=%f", key.c_str(), static_cast<double>(settings.volume));
    }

    // The profile becomes active even when every application in it was skipped as untapped.
    setActiveProfileID(profile.id);
}

}  // namespace tessaphone::control
