#pragma once

#include <map>
#include <optional>
#include <string>

#include "control/AppSettings.h"

namespace tessaphone::control {

// What the controller needs of the settings store; tests inject a replacement. Records are keyed
// by the application's settings key (bundle identifier, else name), an opaque string here.
class SettingsStoring {
public:
    virtual ~SettingsStoring() = default;

    virtual void save(const std::string& bundleID, const AppSettings& settings) = 0;
    virtual std::optional<AppSettings> load(const std::string& bundleID) = 0;
    virtual std::map<std::string, AppSettings> loadAll() = 0;
    virtual void remove(const std::string& bundleID) = 0;
    virtual void saveAutoTapEnabled(bool enabled) = 0;
    // Absent while the user has never chosen.
    virtual std::optional<bool> loadAutoTapEnabled() = 0;
    // Writes what is held for a later write now. A store that writes at once has nothing to do.
    virtual void flush() {}
};

}  // namespace tessaphone::control
