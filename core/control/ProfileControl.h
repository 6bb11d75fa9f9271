#pragma once

#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "control/AudioProfile.h"
#include "engine/AudioTapping.h"
#include "platform/Clock.h"
#include "settings/KeyValueStore.h"

namespace tessaphone::control {

class AppControls;
class AppRecords;
class MasterVolume;
class ProfileStore;
class ProfilesModel;
class RecordingControl;

// Owns the named profiles (kept in the profile store, shown by the profiles model) and the
// active one: snapshots of the whole mixer, saved, applied, updated, renamed and deleted.
// Applying one never writes the per-application settings store.
class ProfileControl final : public QObject {
    Q_OBJECT

public:
    // What applying a profile works through besides the records and the engine.
    struct Parts {
        AppControls& controls;
        MasterVolume& master;
        RecordingControl& recording;
    };

    // The profiles are kept in `defaults`.
    ProfileControl(AppRecords& records, engine::AudioTapping& engine, Parts parts, const platform::Clock& clock,
                   std::shared_ptr<settings::KeyValueStore> defaults);
    ~ProfileControl() override;

    // The icons a profile can be saved with: (symbol name, label), in the order offered.
    static const std::vector<std::pair<std::string, std::string>>& icons();

    const std::vector<AudioProfile>& profiles() const { return profiles_; }
    std::optional<QUuid> activeProfileID() const { return activeProfileID_; }
    void setActiveProfileID(std::optional<QUuid> id);
    ProfilesModel* model() const { return model_; }

    void load();
    // Stores the current mixer as a new profile (appended) and makes it the active one.
    void saveCurrent(const std::string& name, const std::string& icon);
    // Applies the profile to the tapped applications it names; untapped ones are skipped. Ends a
    // solo first, and reaches the profile's master volume and mute through the master controls.
    // Makes the profile the active one; saves nothing.
    void apply(const AudioProfile& profile);
    // Overwrites the stored profile's snapshot with the current mixer; keeps its place, name,
    // icon and creation date. An unknown id does nothing.
    void update(const QUuid& id);
    // Any name, the empty one included. An unknown id does nothing.
    void rename(const QUuid& id, const std::string& name);
    // Clears the active profile when it was that one.
    void remove(const QUuid& id);

signals:
    void profilesChanged();
    void activeProfileIDChanged();

private:
    std::map<std::string, AppSettings> appSnapshot() const;
    GlobalSettings globalSnapshot() const;

    AppRecords& records_;
    engine::AudioTapping& engine_;
    Parts parts_;
    const platform::Clock& clock_;
    std::unique_ptr<ProfileStore> store_;
    ProfilesModel* model_ = nullptr;
    std::vector<AudioProfile> profiles_;
    std::optional<QUuid> activeProfileID_;
};

}  // namespace tessaphone::control
