#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "control/KeyValueStore.h"
#include "control/SettingsStoring.h"

namespace tessaphone::control {

// Keeps every application's settings as one JSON object under one key of the user's settings,
// beside the auto-tap flag. The map is read once (the first read that finds stored data) and
// from then on the cached map is the truth; each change rewrites the whole map. Main thread only.
class SettingsStore : public SettingsStoring {
public:
    explicit SettingsStore(std::shared_ptr<KeyValueStore> defaults);

    // A record that cannot be stored faithfully (a number that is not finite, text that is not
    // UTF-8) is refused: it would otherwise make the whole stored map unreadable or unwritable.
    void save(const std::string& bundleID, const AppSettings& settings) override;
    std::optional<AppSettings> load(const std::string& bundleID) override;
    std::map<std::string, AppSettings> loadAll() override;
    void remove(const std::string& bundleID) override;
    void saveAutoTapEnabled(bool enabled) override;
    std::optional<bool> loadAutoTapEnabled() override;

    // The whole stored map as JSON, and its decoding (absent when it does not decode).
    static nlohmann::json encode(const std::map<std::string, AppSettings>& map);
    static std::optional<std::map<std::string, AppSettings>> decode(const nlohmann::json& json);

private:
    void persist(const std::map<std::string, AppSettings>& map);

    std::shared_ptr<KeyValueStore> defaults_;
    const std::string settingsKey_ = "com.quillmere.tessaphone.appSettings";
    const std::string autoTapKey_ = "com.quillmere.tessaphone.autoTapEnabled";
    std::optional<std::map<std::string, AppSettings>> cache_;
    // Set when an unreadable stored map could not be backed up: it is then never overwritten.
    bool keepStoredMap_ = false;
};

}  // namespace tessaphone::control
