#pragma once

#include <nlohmann/json.hpp>

#include "engine/RecordingFormat.h"

namespace tessaphone::control {

// The global part of a profile. Build it with all four values in field order:
// GlobalSettings{masterVolume, isMasterMuted, recordingFormat, recordingMode}.
struct GlobalSettings {
    // 0 to 1.
    float masterVolume = 0;
    bool isMasterMuted = false;
    engine::RecordingFormat recordingFormat = engine::RecordingFormat::wav;
    engine::RecordingMode recordingMode = engine::RecordingMode::processed;

    friend bool operator==(const GlobalSettings&, const GlobalSettings&) = default;
};

// JSON: "masterVolume" (number), "isMasterMuted" (true/false), "recordingFormat" and
// "recordingMode" (raw strings); all four required, an unknown raw string fails the decode.
void to_json(nlohmann::json& json, const GlobalSettings& settings);
void from_json(const nlohmann::json& json, GlobalSettings& settings);

}  // namespace tessaphone::control
