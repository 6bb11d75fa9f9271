#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "dsp/EQBandType.h"

namespace tessaphone::dsp {

// The ten fixed bands of every equaliser; index = band number.
inline constexpr int kEQBandCount = 10;
inline constexpr std::array<float, kEQBandCount> kEQFrequencies{31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
inline constexpr std::array<std::string_view, kEQBandCount> kEQLabels{"31", "62", "125", "250", "500",
                                                                      "1K", "2K", "4K",  "8K",  "16K"};

// Gains whose magnitude is at most this many dB are treated as no change at all.
inline constexpr float kEQActiveThresholdDB = 0.05f;

// One filter band as the equaliser processor uses it.
struct EQBand {
    float gain = 0;       // dB
    float frequency = 0;  // Hz
    float q = 0;
    EQBandType type = EQBandType::peaking;

    // A band at exactly +/-0.05 dB is still inactive.
    bool isActive() const;

    friend bool operator==(const EQBand&, const EQBand&) = default;

    // Decodes stored JSON text or a parsed value; any failure gives no value, nothing is thrown.
    static std::optional<EQBand> decode(const std::string& text);
    static std::optional<EQBand> fromJson(const nlohmann::json& json);
};

// Object with "gain", "frequency", "q" and "type" (raw integer), all required.
void to_json(nlohmann::json& json, const EQBand& band);
void from_json(const nlohmann::json& json, EQBand& band);

}  // namespace tessaphone::dsp
