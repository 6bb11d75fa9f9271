#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "dsp/DetectionMode.h"

namespace tessaphone::dsp {

// Settings of one compressor band; initialise every member (aggregate in field order).
struct CompressorBandSettings {
    float threshold = 0;  // dBFS; compression starts around it
    float ratio = 1;      // 1 = no compression
    float attackMs = 0;
    float releaseMs = 0;
    float makeupGain = 0;   // dB added after compression
    float lookaheadMs = 0;  // 0 = none
    DetectionMode detectionMode = DetectionMode::peak;
    bool autoMakeup = false;  // add a make-up gain derived from threshold and ratio

    // Exact comparison of all eight fields.
    friend bool operator==(const CompressorBandSettings&, const CompressorBandSettings&) = default;

    // Decodes stored JSON text or a parsed value; any failure gives no value, nothing is thrown.
    static std::optional<CompressorBandSettings> decode(const std::string& text);
    static std::optional<CompressorBandSettings> fromJson(const nlohmann::json& json);
};

// Encoding writes all eight keys. Decoding requires the first five numbers; "lookaheadMs",
// "detectionMode" and "autoMakeup" default to 0, peak and false when absent or null. A present
// value of the wrong type throws nlohmann::json::exception.
void to_json(nlohmann::json& json, const CompressorBandSettings& band);
void from_json(const nlohmann::json& json, CompressorBandSettings& band);

}  // namespace tessaphone::dsp
