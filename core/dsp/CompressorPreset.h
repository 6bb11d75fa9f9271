#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dsp/CompressorBandSettings.h"

namespace tessaphone::dsp {

struct NamedCompressorPreset;

// A ratio below this counts as no compression.
inline constexpr float kCompressorOnRatio = 1.05f;

// The three-band compressor setting of one application: bands low (< 250 Hz), mid, high (> 4 kHz).
// Every preset the system builds has three bands; the compressor ignores any other count, and
// decoding keeps a stored list as it is.
struct CompressorPreset {
    std::vector<CompressorBandSettings> bands;

    // True when every band's ratio is below 1.05 (exactly 1.05 is on); true with no bands.
    bool isOff() const;

    friend bool operator==(const CompressorPreset&, const CompressorPreset&) = default;

    // Named presets, each built once on first use.
    static const CompressorPreset& off();
    static const CompressorPreset& gentle();
    static const CompressorPreset& music();
    static const CompressorPreset& vocal();
    static const CompressorPreset& podcast();
    static const CompressorPreset& broadcast();
    static const CompressorPreset& nightMode();
    static const CompressorPreset& cinema();

    // The eight presets the user is offered, "Off" first. Views that want only the presets that
    // compress filter it with isOff().
    static const std::vector<NamedCompressorPreset>& allPresets();

    // Decodes stored JSON text or a parsed value; any failure gives no value, nothing is thrown.
    static std::optional<CompressorPreset> decode(const std::string& text);
    static std::optional<CompressorPreset> fromJson(const nlohmann::json& json);
};

struct NamedCompressorPreset {
    std::string name;
    CompressorPreset preset;
};

// {"bands": [band, ...]}; "bands" is required when decoding.
void to_json(nlohmann::json& json, const CompressorPreset& preset);
void from_json(const nlohmann::json& json, CompressorPreset& preset);

}  // namespace tessaphone::dsp
