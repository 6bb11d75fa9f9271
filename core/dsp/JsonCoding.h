#pragma once

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tessaphone::dsp {

// Stored settings hold 32-bit floats. Writing the float's shortest decimal form keeps the files
// readable (1.8f is stored as 1.8, not 1.7999999523162842) and still reads back bit-identical.
// from_chars is used instead of strtod because the application sets the user's locale.
inline nlohmann::json jsonFromFloat(float value) {
    if (!std::isfinite(value)) return static_cast<double>(value);
    char text[32];
    auto written = std::to_chars(text, text + sizeof text, value);
    double shortest = value;
    std::from_chars(text, written.ptr, shortest);
    return shortest;
}

// A JSON number that a 32-bit float can hold; booleans, strings, null and numbers beyond the
// float range give no value (nlohmann would quietly turn true into 1).
inline std::optional<float> floatFromJson(const nlohmann::json& json) {
    if (!json.is_number()) return std::nullopt;
    double value = json.get<double>();
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) return std::nullopt;
    return static_cast<float>(value);
}

// The member when it is present and not null; stored records treat null like a missing member.
inline const nlohmann::json* optionalJsonMember(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

// Reads a required float member for a from_json; throws nlohmann's type_error when it is missing
// or not such a number, so the caller's decode fails like any other type mismatch.
inline float requireFloatMember(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end())
        throw nlohmann::json::out_of_range::create(403, std::string("key '") + key + "' not found", &object);
    auto value = floatFromJson(*found);
    if (!value)
        throw nlohmann::json::type_error::create(302, std::string("'") + key + "' is not a 32-bit float number", &object);
    return *value;
}

// A float member that may be missing or null (giving `fallback`); any other non-number throws.
inline float optionalFloatMember(const nlohmann::json& object, const char* key, float fallback) {
    return optionalJsonMember(object, key) ? requireFloatMember(object, key) : fallback;
}

// Decodes a value through its from_json without letting an exception out: malformed text, a
// wrong type or a missing member all give no value.
template <typename T>
std::optional<T> decodeJsonValue(const nlohmann::json& json) {
    try {
        return json.get<T>();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

template <typename T>
std::optional<T> decodeJsonText(const std::string& text) {
    auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded()) return std::nullopt;
    return decodeJsonValue<T>(json);
}

}  // namespace tessaphone::dsp
