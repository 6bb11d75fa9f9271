#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "control/AudioProfile.h"
#include "settings/KeyValueStore.h"

namespace tessaphone::control {

// Keeps every profile, in order, as one JSON array under one key of the user's settings. The
// list is read once (the first read that finds stored data) and from then on the cached list is
// the truth; each change rewrites the whole list. Main thread only.
class ProfileStore {
public:
    explicit ProfileStore(std::shared_ptr<settings::KeyValueStore> defaults);
    virtual ~ProfileStore() = default;

    // Replaces the profile with the same id in place, or appends it. A profile that cannot be
    // stored faithfully (a number that is not finite, text that is not UTF-8) is refused.
    virtual void save(const AudioProfile& profile);
    // The first profile with that id.
    virtual std::optional<AudioProfile> load(const QUuid& id);
    virtual std::vector<AudioProfile> loadAll();
    // Removes every profile with that id and rewrites the list, also when none had it.
    virtual void remove(const QUuid& id);

    static nlohmann::json encode(const std::vector<AudioProfile>& profiles);
    static std::optional<std::vector<AudioProfile>> decode(const nlohmann::json& json);

private:
    void persist(const std::vector<AudioProfile>& profiles);

    std::shared_ptr<settings::KeyValueStore> defaults_;
    const std::string profilesKey_ = "com.quillmere.tessaphone.audioProfiles";
    std::optional<std::vector<AudioProfile>> cache_;
    // Set when an unreadable stored list could not be backed up: it is then never overwritten.
    bool keepStoredList_ = false;
};

}  // namespace tessaphone::control
