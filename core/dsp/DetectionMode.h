#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessaphone::dsp {

// What a compressor band's level detector follows: the signal's peak or its mean square.
enum class DetectionMode { peak, rms };

inline constexpr std::array<DetectionMode, 2> kAllDetectionModes{DetectionMode::peak, DetectionMode::rms};

inline std::string rawValue(DetectionMode mode) { return mode == DetectionMode::peak ? "peak" : "rms"; }

// Exactly "peak" or "rms"; anything else gives no value.
inline std::optional<DetectionMode> detectionModeFromRaw(std::string_view raw) {
    for (auto mode : kAllDetectionModes)
        if (rawValue(mode) == raw) return mode;
    return std::nullopt;
}

// Coded as the raw string; anything else throws nlohmann::json::exception.
void to_json(nlohmann::json& json, DetectionMode mode);
void from_json(const nlohmann::json& json, DetectionMode& mode);

}  // namespace tessaphone::dsp
