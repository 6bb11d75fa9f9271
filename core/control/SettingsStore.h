#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "control/SettingsStoring.h"
#include "platform/Executor.h"
#include "settings/KeyValueStore.h"

namespace tessaphone::control {

// Keeps every application's settings as one JSON object under one key of the user's settings,
// beside the auto-tap flag. The map is read once (the first read that finds stored data) and
// from then on the cached map is the truth. Each change rewrites the whole map: at once without
// an executor, else 250 ms after the last change on the executor's main queue (a dragged slider
// writes once), and always at flush() and destruction. A write that fails leaves the change
// pending, so that the next change or the flush writes it. Main thread only.
class SettingsStore : public SettingsStoring {
public:
    // Quiet time after the last change before the map is written.
    static constexpr double kWriteDelay = 0.25;

    // The executor, when given, must outlive the store.
    explicit SettingsStore(std::shared_ptr<settings::KeyValueStore> defaults, platform::Executor* executor = nullptr);
    ~SettingsStore() override;

    // A record that cannot be stored faithfully (a number that is not finite, text that is not
    // UTF-8) is refused: it would otherwise make the whole stored map unreadable or unwritable.
    void save(const std::string& bundleID, const AppSettings& settings) override;
    std::optional<AppSettings> load(const std::string& bundleID) override;
    std::map<std::string, AppSettings> loadAll() override;
    void remove(const std::string& bundleID) override;
    void saveAutoTapEnabled(bool enabled) override;
    std::optional<bool> loadAutoTapEnabled() override;
    void flush() override;

    // The whole stored map as JSON, and its decoding (absent when it does not decode).
    static nlohmann::json encode(const std::map<std::string, AppSettings>& map);
    static std::optional<std::map<std::string, AppSettings>> decode(const nlohmann::json& json);

private:
    // Writes the cached map now, or schedules the write when writes are coalesced.
    void persist();
    void write();

    std::shared_ptr<settings::KeyValueStore> defaults_;
    const std::string settingsKey_ = "com.quillmere.tessaphone.appSettings";
    const std::string autoTapKey_ = "com.quillmere.tessaphone.autoTapEnabled";
    std::optional<std::map<std::string, AppSettings>> cache_;
    // Set when an unreadable stored map could not be backed up: it is then never overwritten.
    bool keepStoredMap_ = false;
    platform::Executor* executor_ = nullptr;
    // A change not yet written (or whose write failed); the generation tells a scheduled write
    // whether a later change has re-armed it.
    bool dirty_ = false;
    std::uint64_t generation_ = 0;
    std::shared_ptr<SettingsStore*> alive_ = std::make_shared<SettingsStore*>(this);
};

}  // namespace tessaphone::control
