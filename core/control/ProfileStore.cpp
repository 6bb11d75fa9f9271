/*
 * Holds the profile list as one JSON array under one settings key, read through readJsonBlob and
 * written through writeJsonBlob. After the first read that finds data, cache_ holds the list. Each
 * change takes a copy from loadAll, edits it, stores it back into cache_ and then persists the
 * whole list. Persisting is skipped while keepStoredList_ is set.
 */
#include "control/ProfileStore.h"

#include "platform/Log.h"

#include <algorithm>

#include "control/StoredJson.h"

namespace tessaphone::control {

using nlohmann::json;

namespace {
const platform::Log& profileStoreLog() {
    static const platform::Log instance("profileStore");
    return instance;
}
}  // namespace

ProfileStore::ProfileStore(std::shared_ptr<settings::KeyValueStore> defaults) : defaults_(std::move(defaults)) {}

json ProfileStore::encode(const std::vector<AudioProfile>& profiles) {
    // An empty list is written as an empty JSON array, which decode accepts as zero profiles.
    return profiles.empty() ? json::array() : json(profiles);
}

std::optional<std::vector<AudioProfile>> ProfileStore::decode(const json& value) {
    // Anything stored that is not an array is rejected before element decoding.
    if (!value.is_array()) return std::nullopt;
    return dsp::decodeJsonValue<std::vector<AudioProfile>>(value);
}

std::vector<AudioProfile> ProfileStore::loadAll() {
    // Returned by value: callers get a copy they can edit without touching the cache.
    if (cache_) return *cache_;
    auto stored = readJsonBlob(*defaults_, profilesKey_, profileStoreLog(), &ProfileStore::decode, keepStoredList_);
    // Nothing is cached here, so the next call reads the key again.
    if (!stored) return {};
    cache_ = std::move(stored);
    return *cache_;
}

std::optional<AudioProfile> ProfileStore::load(const QUuid& id) {
    auto profiles = loadAll();
    auto found = std::find_if(profiles.begin(), profiles.end(), [&](const AudioProfile& p) { return p.id == id; });
    if (found == profiles.end()) return std::nullopt;
    return *found;
}

void ProfileStore::save(const AudioProfile& profile) {
    // Checked before the cache is touched, so a refused profile changes neither the cache nor the
    // stored list.
    if (!storableJsonText(json(profile))) {
        profileStoreLog().error("Not saving profile %s: it holds a value that cannot be stored",
                                uuidText(profile.id).c_str());
        return;
    }
    auto profiles = loadAll();
    auto found = std::find_if(profiles.begin(), profiles.end(), [&](const AudioProfile& p) { return p.id == profile.id; });
    if (found != profiles.end()) *found = profile;
    else profiles.push_back(profile);
    // The cache is updated even when persist then writes nothing, so this session sees the change
    // although it is not stored.
    cache_ = profiles;
    persist(profiles);
}

void ProfileStore::remove(const QUuid& id) {
    auto profiles = loadAll();
    std::erase_if(profiles, [&](const AudioProfile& p) { return p.id == id; });
    cache_ = profiles;
    persist(profiles);
}

void ProfileStore::persist(const std::vector<AudioProfile>& profiles) {
    if (keepStoredList_) return;
    writeJsonBlob(*defaults_, profilesKey_, encode(profiles), profileStoreLog());
}

}  // namespace tessaphone::control
