/*
 * Converts compressor band settings and detection modes to and from nlohmann JSON. Encoding writes
 * every field, with floats going through jsonFromFloat. Decoding builds a fresh
 * CompressorBandSettings, requires the five core numbers and fills the optional members. decode
 * and fromJson wrap this throwing path in helpers that give no value on failure.
 */
#include "dsp/CompressorBandSettings.h"

#include "dsp/JsonCoding.h"

namespace tessaphone::dsp {

void to_json(nlohmann::json& json, DetectionMode mode) { json = rawValue(mode); }

void from_json(const nlohmann::json& json, DetectionMode& mode) {
    std::optional<DetectionMode> decoded;
    // Only a JSON string is passed to detectionModeFromRaw. A number, null or any other type
    // leaves `decoded` empty.
    if (json.is_string()) decoded = detectionModeFromRaw(json.get_ref<const std::string&>());
    // A wrong type and an unknown name both end here with the same error.
    if (!decoded) throw nlohmann::json::other_error::create(501, "unknown detection mode", &json);
    mode = *decoded;
}

void to_json(nlohmann::json& json, const CompressorBandSettings& band) {
    json = nlohmann::json::object();
    json["threshold"] = jsonFromFloat(band.threshold);
    json["ratio"] = jsonFromFloat(band.ratio);
    json["attackMs"] = jsonFromFloat(band.attackMs);
    json["releaseMs"] = jsonFromFloat(band.releaseMs);
    json["makeupGain"] = jsonFromFloat(band.makeupGain);
    json["lookaheadMs"] = jsonFromFloat(band.lookaheadMs);
    json["detectionMode"] = band.detectionMode;
    json["autoMakeup"] = band.autoMakeup;
}

void from_json(const nlohmann::json& json, CompressorBandSettings& band) {
    if (!json.is_object()) throw nlohmann::json::type_error::create(302, "compressor band is not an object", &json);
    CompressorBandSettings decoded;
    decoded.threshold = requireFloatMember(json, "threshold");
    decoded.ratio = requireFloatMember(json, "ratio");
    decoded.attackMs = requireFloatMember(json, "attackMs");
    decoded.releaseMs = requireFloatMember(json, "releaseMs");
    decoded.makeupGain = requireFloatMember(json, "makeupGain");
    decoded.lookaheadMs = optionalFloatMember(json, "lookaheadMs", 0.0f);
    // An absent key keeps the default of peak. A present value goes through the mode decoder
    // above, so a bad name throws.
    if (auto* mode = optionalJsonMember(json, "detectionMode")) decoded.detectionMode = mode->get<DetectionMode>();
    if (auto* autoMakeup = optionalJsonMember(json, "autoMakeup")) {
        // Only a real Boolean is accepted. For example, 1 or "true" throws rather than converting.
        if (!autoMakeup->is_boolean())
            throw nlohmann::json::type_error::create(302, "'autoMakeup' is not a Boolean", &json);
        decoded.autoMakeup = autoMakeup->get<bool>();
    }
    // Assigned only after every member has decoded, so a throw anywhere above leaves `band`
    // unchanged.
    band = decoded;
}

std::optional<CompressorBandSettings> CompressorBandSettings::decode(const std::string& text) {
    return decodeJsonText<CompressorBandSettings>(text);
}
std::optional<CompressorBandSettings> CompressorBandSettings::fromJson(const nlohmann::json& json) {
    return decodeJsonValue<CompressorBandSettings>(json);
}

}  // namespace tessaphone::dsp
