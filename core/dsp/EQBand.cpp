/*
 * Converts equaliser bands and band types to and from JSON objects, checking each member strictly,
 * and wraps that decoding behind decode and fromJson, which return no value instead of throwing.
 */
#include "dsp/EQBand.h"

#include <cmath>

#include "dsp/JsonCoding.h"

namespace tessaphone::dsp {

void to_json(nlohmann::json& json, EQBandType type) { json = rawValue(type); }

void from_json(const nlohmann::json& json, EQBandType& type) {
    // Only a whole number 0...2 names a type; 1.5, "1" or true do not.
    std::optional<EQBandType> decoded;
    if (json.is_number_integer()) {
        auto raw = json.get<std::int64_t>();
        // The range is checked on the 64-bit value before narrowing, so a huge number cannot wrap
        // into 0…2.
        if (raw >= 0 && raw <= 2) decoded = eqBandTypeFromRaw(static_cast<int>(raw));
    } else if (json.is_number_float()) {
        double raw = json.get<double>();
        // 2.0 is taken as highShelf; 1.5 fails the floor test, and NaN fails both comparisons.
        if (raw >= 0 && raw <= 2 && std::floor(raw) == raw) decoded = eqBandTypeFromRaw(static_cast<int>(raw));
    }
    // This is an nlohmann::json::exception, so decodeJsonValue turns it into no value like any
    // other decoding error.
    if (!decoded) throw nlohmann::json::other_error::create(501, "unknown equaliser band type", &json);
    type = *decoded;
}

bool EQBand::isActive() const { return std::fabs(gain) > kEQActiveThresholdDB; }

void to_json(nlohmann::json& json, const EQBand& band) {
    json = nlohmann::json::object();
    json["gain"] = jsonFromFloat(band.gain);
    json["frequency"] = jsonFromFloat(band.frequency);
    json["q"] = jsonFromFloat(band.q);
    json["type"] = band.type;
}

void from_json(const nlohmann::json& json, EQBand& band) {
    if (!json.is_object()) throw nlohmann::json::type_error::create(302, "equaliser band is not an object", &json);
    // Members go into a local copy first, so `band` is left unchanged when any member throws.
    EQBand decoded;
    decoded.gain = requireFloatMember(json, "gain");
    decoded.frequency = requireFloatMember(json, "frequency");
    decoded.q = requireFloatMember(json, "q");
    decoded.type = json.at("type").get<EQBandType>();
    band = decoded;
}

std::optional<EQBand> EQBand::decode(const std::string& text) { return decodeJsonText<EQBand>(text); }
std::optional<EQBand> EQBand::fromJson(const nlohmann::json& json) { return decodeJsonValue<EQBand>(json); }

}  // namespace tessaphone::dsp
