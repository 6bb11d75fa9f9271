/*
 * Converts GlobalSettings to and from a JSON object. The recording format and mode use the engine
 * enums' own JSON converters.
 */
#include "control/GlobalSettings.h"

#include "control/StoredJson.h"
#include "dsp/JsonCoding.h"

namespace tessaphone::control {

using nlohmann::json;

void to_json(json& out, const GlobalSettings& settings) {
    out = json::object();
    out["masterVolume"] = dsp::jsonFromFloat(settings.masterVolume);
    out["isMasterMuted"] = settings.isMasterMuted;
    out["recordingFormat"] = settings.recordingFormat;
    out["recordingMode"] = settings.recordingMode;
}

void from_json(const json& in, GlobalSettings& settings) {
    requireObject(in, "global settings");
    // Decoding into a local and assigning at the end leaves `settings` unchanged when any member
    // throws.
    GlobalSettings decoded;
    decoded.masterVolume = dsp::requireFloatMember(in, "masterVolume");
    decoded.isMasterMuted = requireBoolMember(in, "isMasterMuted");
    // at() throws for a missing member, and get<> runs RecordingFormat's converter, which rejects
    // values it does not know.
    decoded.recordingFormat = in.at("recordingFormat").get<engine::RecordingFormat>();
    decoded.recordingMode = in.at("recordingMode").get<engine::RecordingMode>();
    settings = decoded;
}

}  // namespace tessaphone::control
