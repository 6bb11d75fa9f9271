#pragma once

#include <map>
#include <optional>
#include <string>

#include <QUuid>
#include <nlohmann/json.hpp>

#include "control/AppSettings.h"
#include "control/GlobalSettings.h"
#include "platform/Clock.h"

namespace tessaphone::control {

// A named snapshot of the whole mixer. Identified by `id`, which never changes once the profile
// exists; equality compares every field. Build it with all six values in field order:
// AudioProfile{id, name, icon, createdAt, appSettings, globalSettings}.
struct AudioProfile {
    QUuid id;
    // Shown to the user; neither validated nor unique.
    std::string name;
    // Symbol name of the profile's icon; not validated.
    std::string icon;
    // When the profile was first saved, in seconds since 2001-01-01 00:00:00 UTC (the stored
    // form); see secondsSinceReferenceDate().
    double createdAt = 0;
    // Settings key -> that application's settings.
    std::map<std::string, AppSettings> appSettings;
    GlobalSettings globalSettings;

    friend bool operator==(const AudioProfile&, const AudioProfile&) = default;
};

// Seconds from 1970-01-01 to 2001-01-01, both UTC.
inline constexpr double kReferenceDateUnixSeconds = 978307200.0;
double secondsSinceReferenceDate(platform::WallTime time);
platform::WallTime wallTimeFromReferenceDate(double seconds);

// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F": hyphenated, upper case.
std::string uuidText(const QUuid& id);
// Exactly 36 characters in groups of 8-4-4-4-12 hexadecimal digits (either case) joined by
// hyphens; anything else gives no value.
std::optional<QUuid> uuidFromText(const std::string& text);

// JSON: "id" (upper-case UUID text), "name", "icon", "createdAt" (number), "appSettings" (object
// of settings key to application settings) and "globalSettings"; all six required, others ignored.
void to_json(nlohmann::json& json, const AudioProfile& profile);
void from_json(const nlohmann::json& json, AudioProfile& profile);

}  // namespace tessaphone::control
