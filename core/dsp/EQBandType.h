#pragma once

#include <array>
#include <optional>

#include <nlohmann/json.hpp>

namespace tessaphone::dsp {

// Filter shape of one equaliser band; the integer raw values are what stored bands carry.
enum class EQBandType : int { lowShelf = 0, peaking = 1, highShelf = 2 };

inline constexpr std::array<EQBandType, 3> kAllEQBandTypes{EQBandType::lowShelf, EQBandType::peaking,
                                                           EQBandType::highShelf};

inline constexpr int rawValue(EQBandType type) { return static_cast<int>(type); }

// Any raw value other than 0, 1 or 2 gives no value.
inline constexpr std::optional<EQBandType> eqBandTypeFromRaw(int raw) {
    for (auto type : kAllEQBandTypes)
        if (rawValue(type) == raw) return type;
    return std::nullopt;
}

// Coded as the raw integer; a non-integer or out-of-range number throws nlohmann::json::exception.
void to_json(nlohmann::json& json, EQBandType type);
void from_json(const nlohmann::json& json, EQBandType& type);

}  // namespace tessaphone::dsp
