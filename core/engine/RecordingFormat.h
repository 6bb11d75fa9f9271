/*
 * Defines the recording formats and modes with their raw strings, display names, reverse lookups
 * and JSON conversion. The raw string is what is stored and, for a format, also the file
 * extension. The kAll arrays drive the reverse lookups. A new enumerator has to go into its array
 * and into every ternary or switch; otherwise its raw string never decodes.
 */
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessaphone::engine {

enum class RecordingFormat { wav, m4a };
enum class RecordingMode { processed, original, both };

inline constexpr std::array<RecordingFormat, 2> kAllRecordingFormats{RecordingFormat::wav, RecordingFormat::m4a};
inline constexpr std::array<RecordingMode, 3> kAllRecordingModes{RecordingMode::processed, RecordingMode::original,
                                                                 RecordingMode::both};

// Any value other than wav maps to "m4a".
inline std::string rawValue(RecordingFormat format) { return format == RecordingFormat::wav ? "wav" : "m4a"; }
inline std::string displayName(RecordingFormat format) {
    return format == RecordingFormat::wav ? "WAV (Lossless)" : "M4A (Compressed)";
}
// The extension is the raw string, so renaming a raw value changes both stored settings and new
// file names.
inline std::string fileExtension(RecordingFormat format) { return rawValue(format); }

inline std::string rawValue(RecordingMode mode) {
    switch (mode) {
    case RecordingMode::processed: return "processed";
    case RecordingMode::original: return "original";
    case RecordingMode::both: return "both";
    }
    // Only an out-of-range value reaches this; its empty string decodes back to no value.
    return {};
}
inline std::string displayName(RecordingMode mode) {
    switch (mode) {
    case RecordingMode::processed: return "Processed";
    case RecordingMode::original: return "Original";
    case RecordingMode::both: return "Both";
    }
    return {};
}

// Any other raw string gives no value.
inline std::optional<RecordingFormat> recordingFormatFromRaw(std::string_view raw) {
    // The match is exact and case-sensitive: "WAV" gives no value.
    for (auto format : kAllRecordingFormats)
        if (rawValue(format) == raw) return format;
    return std::nullopt;
}
inline std::optional<RecordingMode> recordingModeFromRaw(std::string_view raw) {
    for (auto mode : kAllRecordingModes)
        if (rawValue(mode) == raw) return mode;
    return std::nullopt;
}

// JSON as the raw string; decoding an unknown string throws nlohmann::json::exception like any
// other type mismatch, so a caller's decode fails cleanly.
inline void to_json(nlohmann::json& json, RecordingFormat format) { json = rawValue(format); }
inline void from_json(const nlohmann::json& json, RecordingFormat& format) {
    // get<std::string>() itself throws when the JSON value is not a string.
    auto value = recordingFormatFromRaw(json.get<std::string>());
    if (!value) throw nlohmann::json::other_error::create(501, "unknown recording format", &json);
    // The target is written only after a successful lookup, so a throw leaves it unchanged.
    format = *value;
}
inline void to_json(nlohmann::json& json, RecordingMode mode) { json = rawValue(mode); }
inline void from_json(const nlohmann::json& json, RecordingMode& mode) {
    auto value = recordingModeFromRaw(json.get<std::string>());
    if (!value) throw nlohmann::json::other_error::create(501, "unknown recording mode", &json);
    mode = *value;
}

}  // namespace tessaphone::engine
