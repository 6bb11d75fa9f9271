/*
 * Implements the settings store on top of a key-value store. The per-application map is decoded
 * from one JSON blob when first needed, and save or remove then edit that cached map and call
 * persist. Without an executor, persist writes at once. With one, it bumps a generation counter
 * and posts a delayed flush, which runs only if no later change has re-armed it and the store
 * still lives. The destructor flushes whatever is still dirty.
 */
#include "control/SettingsStore.h"

#include "platform/Log.h"
#include "control/StoredJson.h"

namespace tessaphone::control {

using nlohmann::json;

namespace {
const platform::Log& settingsStoreLog() {
    static const platform::Log instance("settingsStore");
    return instance;
}
}  // namespace

SettingsStore::SettingsStore(std::shared_ptr<settings::KeyValueStore> defaults, platform::Executor* executor)
    : defaults_(std::move(defaults)), executor_(executor) {}

SettingsStore::~SettingsStore() { flush(); }

json SettingsStore::encode(const std::map<std::string, AppSettings>& map) {
    // decode accepts only objects, so the stored text must be an object even when the map is
    // empty.
    return map.empty() ? json::object() : json(map);
}

std::optional<std::map<std::string, AppSettings>> SettingsStore::decode(const json& value) {
    if (!value.is_object()) return std::nullopt;
    return dsp::decodeJsonValue<std::map<std::string, AppSettings>>(value);
}

std::map<std::string, AppSettings> SettingsStore::loadAll() {
    // After a read that found data, the cache answers every later call. When nothing is stored,
    // cache_ stays empty, so the next call reads storage again.
    if (cache_) return *cache_;
    auto stored = readJsonBlob(*defaults_, settingsKey_, settingsStoreLog(), &SettingsStore::decode, keepStoredMap_);
    if (!stored) return {};
    cache_ = std::move(stored);
    return *cache_;
}

std::optional<AppSettings> SettingsStore::load(const std::string& bundleID) {
    auto map = loadAll();
    auto found = map.find(bundleID);
    if (found == map.end()) return std::nullopt;
    return found->second;
}

void SettingsStore::save(const std::string& bundleID, const AppSettings& settings) {
    // The record is checked on its own before it touches the cache, so one bad record never enters
    // the map and cannot block writes of the others.
    if (!storableJsonText(json{{bundleID, settings}})) {
        settingsStoreLog().error("Not saving the settings of %s: they hold a value that cannot be stored",
                                 json(bundleID).dump(-1, ' ', false, json::error_handler_t::replace).c_str());
        return;
    }
    // The cache is filled from storage first. Without this, the change would make a map of one
    // entry, and the rewrite would drop every other application's settings.
    loadAll();
    if (!cache_) cache_.emplace();
    (*cache_)[bundleID] = settings;
    persist();
}

void SettingsStore::remove(const std::string& bundleID) {
    loadAll();
    if (!cache_) cache_.emplace();
    cache_->erase(bundleID);
    persist();
}

void SettingsStore::saveAutoTapEnabled(bool enabled) { defaults_->setBool(autoTapKey_, enabled); }

std::optional<bool> SettingsStore::loadAutoTapEnabled() {
    if (!defaults_->contains(autoTapKey_)) return std::nullopt;
    return defaults_->boolValue(autoTapKey_);
}

void SettingsStore::persist() {
    dirty_ = true;
    if (!executor_) return write();
    const std::uint64_t generation = ++generation_;
    // The callback holds only a weak pointer to alive_. Once the store is destroyed, a pending
    // write finds nothing to lock and does nothing.
    std::weak_ptr<SettingsStore*> alive = alive_;
    executor_->main().postAfter(platform::Seconds(kWriteDelay), [alive, generation] {
        auto self = alive.lock();
        if (self && (*self)->generation_ == generation) (*self)->flush();
    });
}

void SettingsStore::flush() {
    if (dirty_) write();
}

void SettingsStore::write() {
    // A failed write stays pending: the next change and the flush at quit try again.
    dirty_ = !keepStoredMap_ && cache_ && !writeJsonBlob(*defaults_, settingsKey_, encode(*cache_), settingsStoreLog());
}

}  // namespace tessaphone::control
