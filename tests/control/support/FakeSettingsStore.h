/*
 * Implements the settings store as plain public members that tests read or preset. records is the
 * current state, while saves, removes and autoTapWrites are logs in call order. Repeated saves of
 * one bundle each add a log entry but leave one record.
 */
#pragma once

#include "control/SettingsStoring.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaphone::control::testing {

// A settings store in memory that keeps every save, remove and auto-tap write for tests to read.
class FakeSettingsStore final : public SettingsStoring {
public:
    std::map<std::string, AppSettings> records;
    std::optional<bool> autoTap;
    std::vector<std::pair<std::string, AppSettings>> saves;
    std::vector<std::string> removes;
    std::vector<bool> autoTapWrites;

    void save(const std::string& bundleID, const AppSettings& settings) override {
        records[bundleID] = settings;
        // The log keeps every call even when the same settings are saved twice.
        saves.emplace_back(bundleID, settings);
    }
    // An unknown bundle gives no settings, just as a store with nothing saved for it would.
    std::optional<AppSettings> load(const std::string& bundleID) override {
        auto found = records.find(bundleID);
        if (found == records.end()) return std::nullopt;
        return found->second;
    }
    std::map<std::string, AppSettings> loadAll() override { return records; }
    void remove(const std::string& bundleID) override {
        records.erase(bundleID);
        // A remove is logged even when the bundle had no record.
        removes.push_back(bundleID);
    }
    void saveAutoTapEnabled(bool enabled) override {
        autoTap = enabled;
        autoTapWrites.push_back(enabled);
    }
    // Stays empty until saveAutoTapEnabled is first called, so a test can tell "never written"
    // from false.
    std::optional<bool> loadAutoTapEnabled() override { return autoTap; }
};

}  // namespace tessaphone::control::testing
