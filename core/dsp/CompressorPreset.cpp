/*
 * Defines the eight named three-band compressor presets and their JSON form. Each preset is a
 * function-local static, built on first call and returned by reference for the rest of the
 * program. allPresets copies them into its own static list under display names. Encoding writes
 * each band through the band encoder. Decoding requires a "bands" array, decodes every element as
 * a band and keeps whatever count it finds.
 */
#include "dsp/CompressorPreset.h"

#include "dsp/JsonCoding.h"

namespace tessaphone::dsp {

bool CompressorPreset::isOff() const {
    for (const auto& band : bands)
        if (!(band.ratio < kCompressorOnRatio)) return false;
    return true;
}

namespace {

using Mode = DetectionMode;

// One band of the preset tables: threshold / ratio / attack / release / make-up, then the rest.
CompressorBandSettings band(float threshold, float ratio, float attackMs, float releaseMs, float makeupGain,
                            float lookaheadMs = 0, Mode mode = Mode::peak, bool autoMakeup = false) {
    // Fills the aggregate in field order. Without the trailing arguments a band has no look-ahead,
    // peak detection and fixed make-up.
    return {threshold, ratio, attackMs, releaseMs, makeupGain, lookaheadMs, mode, autoMakeup};
}

}  // namespace

const CompressorPreset& CompressorPreset::off() {
    // Every band has ratio 1, below kCompressorOnRatio, so isOff() is true. The processor also
    // skips these bands and takes no compressing path for them.
    static const CompressorPreset preset{{band(0, 1, 10, 100, 0), band(0, 1, 10, 100, 0), band(0, 1, 10, 100, 0)}};
    return preset;
}
const CompressorPreset& CompressorPreset::gentle() {
    static const CompressorPreset preset{
        {band(-10, 1.5f, 50, 300, 0), band(-8, 1.5f, 40, 250, 0), band(-10, 1.5f, 30, 200, 0)}};
    return preset;
}
const CompressorPreset& CompressorPreset::music() {
    static const CompressorPreset preset{
        {band(-14, 2, 40, 300, 1), band(-12, 1.8f, 30, 200, 1), band(-14, 1.5f, 20, 150, 0)}};
    return preset;
}
const CompressorPreset& CompressorPreset::vocal() {
    static const CompressorPreset preset{{band(-20, 2, 10, 150, 1), band(-16, 3.5f, 8, 120, 3), band(-18, 2, 5, 100, 1)}};
    return preset;
}
const CompressorPreset& CompressorPreset::podcast() {
    static const CompressorPreset preset{
        {band(-24, 2.5f, 15, 250, 2), band(-18, 4, 8, 150, 4), band(-22, 2.5f, 5, 120, 2)}};
    return preset;
}
const CompressorPreset& CompressorPreset::broadcast() {
    static const CompressorPreset preset{{band(-22, 4, 5, 100, 4), band(-14, 5, 3, 80, 5), band(-18, 3.5f, 3, 60, 3)}};
    return preset;
}
const CompressorPreset& CompressorPreset::nightMode() {
    // The make-up of 0 is not used, because auto make-up replaces it on a compressing band. For
    // band 0 this gives −0.5·(1 − 1/3)·(−18) = 6 dB.
    static const CompressorPreset preset{{band(-18, 3, 30, 400, 0, 5, Mode::rms, true),
                                          band(-14, 3.5f, 20, 300, 0, 5, Mode::rms, true),
                                          band(-20, 2.5f, 15, 250, 0, 5, Mode::rms, true)}};
    return preset;
}
const CompressorPreset& CompressorPreset::cinema() {
    // Detection differs per band: peak for the low and high bands, RMS for the mid band.
    static const CompressorPreset preset{{band(-16, 2, 20, 300, 0, 3, Mode::peak, true),
                                          band(-14, 3, 15, 200, 0, 3, Mode::rms, true),
                                          band(-18, 2, 10, 200, 0, 3, Mode::peak, true)}};
    return preset;
}

const std::vector<NamedCompressorPreset>& CompressorPreset::allPresets() {
    // Each entry holds a copy of its preset, so comparing an entry with off() and the other
    // presets uses ==, not identity.
    static const std::vector<NamedCompressorPreset> presets{
        {"Off", off()},         {"Gentle", gentle()},       {"Music", music()},          {"Vocal", vocal()},
        {"Podcast", podcast()}, {"Broadcast", broadcast()}, {"Night Mode", nightMode()}, {"Cinema", cinema()},
    };
    return presets;
}

void to_json(nlohmann::json& json, const CompressorPreset& preset) {
    auto bands = nlohmann::json::array();
    // Each band goes through its own to_json, so every band object carries all eight keys.
    for (const auto& settings : preset.bands) bands.push_back(settings);
    json = nlohmann::json{{"bands", std::move(bands)}};
}

void from_json(const nlohmann::json& json, CompressorPreset& preset) {
    if (!json.is_object()) throw nlohmann::json::type_error::create(302, "compressor preset is not an object", &json);
    // at() throws when "bands" is missing. decode and fromJson turn that into no value.
    const auto& bands = json.at("bands");
    if (!bands.is_array()) throw nlohmann::json::type_error::create(302, "'bands' is not an array", &json);
    CompressorPreset decoded;
    // Any band count is kept, including zero. The first element that fails to decode throws, and
    // `preset` stays as it was.
    for (const auto& element : bands) decoded.bands.push_back(element.get<CompressorBandSettings>());
    preset = std::move(decoded);
}

std::optional<CompressorPreset> CompressorPreset::decode(const std::string& text) {
    return decodeJsonText<CompressorPreset>(text);
}
std::optional<CompressorPreset> CompressorPreset::fromJson(const nlohmann::json& json) {
    return decodeJsonValue<CompressorPreset>(json);
}

}  // namespace tessaphone::dsp
