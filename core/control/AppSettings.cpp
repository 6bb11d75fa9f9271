/*
 * Converts AppSettings to and from a JSON object. Floats go through dsp::jsonFromFloat on the way
 * out and are read back with dsp::requireFloatMember. Decoding builds a complete value before
 * touching the caller's.
 */
#include "control/AppSettings.h"

#include "control/StoredJson.h"
#include "dsp/JsonCoding.h"

namespace tessaphone::control {

using nlohmann::json;

void to_json(json& out, const AppSettings& settings) {
    // Resetting to an empty object drops whatever `out` held before, so only the members written
    // below appear.
    out = json::object();
    out["volume"] = dsp::jsonFromFloat(settings.volume);
    out["isMuted"] = settings.isMuted;
    if (settings.outputDeviceUID) out["outputDeviceUID"] = *settings.outputDeviceUID;
    out["isTapped"] = settings.isTapped;
    if (settings.eqPreset) out["eqPreset"] = *settings.eqPreset;
    out["balance"] = dsp::jsonFromFloat(settings.balance);
    if (settings.compressorPreset) out["compressorPreset"] = *settings.compressorPreset;
    out["limiterEnabled"] = settings.limiterEnabled;
    out["normalizationEnabled"] = settings.normalizationEnabled;
    out["stereoWidth"] = dsp::jsonFromFloat(settings.stereoWidth);
    out["crossfeedAmount"] = dsp::jsonFromFloat(settings.crossfeedAmount);
}

void from_json(const json& in, AppSettings& settings) {
    requireObject(in, "application settings");
    // Decoding fills a fresh local and assigns it only at the end, so when any member throws,
    // `settings` keeps its previous value.
    AppSettings decoded;
    decoded.volume = dsp::requireFloatMember(in, "volume");
    decoded.isMuted = requireBoolMember(in, "isMuted");
    if (auto uid = dsp::optionalJsonMember(in, "outputDeviceUID")) {
        // A present but non-string UID is thrown as json::type_error, so callers catch the same
        // exception family as for the other wrong-typed members.
        if (!uid->is_string()) throw json::type_error::create(302, "'outputDeviceUID' is not a string", &in);
        decoded.outputDeviceUID = uid->get<std::string>();
    }
    decoded.isTapped = requireBoolMember(in, "isTapped");
    // Preset decoding is delegated to EQPreset's own JSON converter through get<>, which throws on
    // a malformed preset.
    if (auto preset = dsp::optionalJsonMember(in, "eqPreset")) decoded.eqPreset = preset->get<dsp::EQPreset>();
    decoded.balance = dsp::requireFloatMember(in, "balance");
    if (auto preset = dsp::optionalJsonMember(in, "compressorPreset"))
        decoded.compressorPreset = preset->get<dsp::CompressorPreset>();
    decoded.limiterEnabled = requireBoolMember(in, "limiterEnabled");
    decoded.normalizationEnabled = requireBoolMember(in, "normalizationEnabled");
    decoded.stereoWidth = dsp::requireFloatMember(in, "stereoWidth");
    decoded.crossfeedAmount = dsp::requireFloatMember(in, "crossfeedAmount");
    // Moved rather than copied, since the UID string and the presets may own heap data.
    settings = std::move(decoded);
}

}  // namespace tessaphone::control
