#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "dsp/CompressorPreset.h"
#include "dsp/EQPreset.h"

namespace tessaphone::control {

// The saved mixer settings of one application, as the controller holds them. No validation:
// ranges are the controller's and the engine's business. Build it with all eleven values in
// field order: AppSettings{volume, isMuted, outputDeviceUID, isTapped, eqPreset, balance,
// compressorPreset, limiterEnabled, normalizationEnabled, stereoWidth, crossfeedAmount}.
struct AppSettings {
    float volume = 0;
    bool isMuted = false;
    // Absent: the application follows the system's default output.
    std::optional<std::string> outputDeviceUID;
    bool isTapped = false;
    // Absent: flat.
    std::optional<dsp::EQPreset> eqPreset;
    float balance = 0;
    // Absent: compressor off.
    std::optional<dsp::CompressorPreset> compressorPreset;
    bool limiterEnabled = false;
    bool normalizationEnabled = false;
    float stereoWidth = 0;
    float crossfeedAmount = 0;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// JSON: one member per field under the field's name; absent optionals are left out. Decoding
// needs the eight other members with their JSON types (numbers, true/false); optionals may be
// missing or null; members with other names are ignored. A record that does not decode throws
// nlohmann::json::exception.
void to_json(nlohmann::json& json, const AppSettings& settings);
void from_json(const nlohmann::json& json, AppSettings& settings);

}  // namespace tessaphone::control
