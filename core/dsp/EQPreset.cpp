/*
 * Holds one gain per band at a fixed length, offers the bass, mid and treble bands as single
 * entries, defines twelve named presets that are each built on first use, and codes presets as
 * JSON. Constructors and setters keep gains at ten entries. Decoding prefers the "gains" array and
 * falls back to the older three-key form. matchedPresetName compares against the named list by
 * exact equality.
 */
#include "dsp/EQPreset.h"

#include <cmath>

#include "dsp/JsonCoding.h"

namespace tessaphone::dsp {

namespace {

constexpr std::size_t kBandCount = static_cast<std::size_t>(kEQBandCount);

}  // namespace

EQPreset::EQPreset() : gains(kBandCount, 0.0f) {}

// resize pads with zeros or drops the tail: three values give those three followed by seven zeros,
// and twelve values keep only the first ten.
EQPreset::EQPreset(std::vector<float> values) : gains(std::move(values)) { gains.resize(kBandCount, 0.0f); }

// Delegating to the default constructor sets ten zeros first, so EQPreset(2, -1, 3) gives {0, 0,
// 0, 2, 0, -1, 0, 3, 0, 0}.
EQPreset::EQPreset(float bassGain, float midGain, float trebleGain) : EQPreset() {
    setBassGain(bassGain);
    setMidGain(midGain);
    setTrebleGain(trebleGain);
}

float EQPreset::gain(EQSimpleBand band) const {
    auto index = static_cast<std::size_t>(rawValue(band));
    return index < gains.size() ? gains[index] : 0.0f;
}

void EQPreset::setGain(EQSimpleBand band, float value) {
    auto index = static_cast<std::size_t>(rawValue(band));
    // Padding before the write keeps the index, which is at most 7, inside the vector even when
    // gains was assigned too short.
    if (gains.size() < kBandCount) gains.resize(kBandCount, 0.0f);
    gains[index] = value;
}

bool EQPreset::isFlat() const {
    for (float value : gains)
        if (!(std::fabs(value) < kEQActiveThresholdDB)) return false;
    return true;
}

std::optional<std::string> EQPreset::matchedPresetName() const {
    // Vector equality also compares lengths, so gains of another length match nothing; the first
    // match in list order wins.
    for (const auto& named : allNamedPresets())
        if (named.preset == *this) return named.name;
    return std::nullopt;
}

const EQPreset& EQPreset::rock() {
    // A function-local static is initialised once, on the first call, even when several callers
    // arrive at the same time.
    static const EQPreset preset({4, 3, 2, 0, -1, 1, 2, 4, 3, 2});
    return preset;
}
const EQPreset& EQPreset::pop() {
    static const EQPreset preset({-1, 0, 2, 3, 4, 3, 2, 1, 0, -1});
    return preset;
}
const EQPreset& EQPreset::jazz() {
    static const EQPreset preset({3, 2, 0, 1, -1, -1, 0, 1, 2, 3});
    return preset;
}
const EQPreset& EQPreset::classical() {
    static const EQPreset preset({3, 2, 0, 0, 0, 0, 0, 0, 2, 3});
    return preset;
}
const EQPreset& EQPreset::electronic() {
    static const EQPreset preset({5, 4, 2, 0, -2, 0, 1, 3, 4, 4});
    return preset;
}
const EQPreset& EQPreset::hipHop() {
    static const EQPreset preset({5, 5, 4, 2, 0, -1, -1, 1, 2, 1});
    return preset;
}
const EQPreset& EQPreset::rnb() {
    static const EQPreset preset({4, 4, 3, 1, -1, 0, 1, 2, 2, 1});
    return preset;
}
const EQPreset& EQPreset::lateNight() {
    static const EQPreset preset({-6, -4, -2, 0, 1, 2, 2, 1, 0, -1});
    return preset;
}
const EQPreset& EQPreset::smallSpeakers() {
    static const EQPreset preset({5, 4, 3, 1, 0, 0, 0, 1, 2, 2});
    return preset;
}
const EQPreset& EQPreset::headphones() {
    static const EQPreset preset({2, 1, 0, -1, -1, 0, 1, 2, 2, 3});
    return preset;
}
const EQPreset& EQPreset::podcast() {
    static const EQPreset preset({-4, -3, -2, 0, 2, 4, 4, 3, 1, -2});
    return preset;
}
const EQPreset& EQPreset::bassBoost() {
    static const EQPreset preset({6, 5, 4, 2, 0, 0, 0, 0, 0, 0});
    return preset;
}

const std::vector<NamedEQPreset>& EQPreset::allNamedPresets() {
    // Each entry holds its own copy of the preset that its accessor returns.
    static const std::vector<NamedEQPreset> presets{
        {"Rock", "\U0001F3B8", rock()},
        {"Pop", "\U0001F3A4", pop()},
        {"Jazz", "\U0001F3B7", jazz()},
        {"Classical", "\U0001F3BB", classical()},
        {"Electronic", "\U0001F3B9", electronic()},
        {"Hip-Hop", "\U0001F3A7", hipHop()},
        {"R&B", "\U0001F3B5", rnb()},
        {"Late Night", "\U0001F319", lateNight()},
        {"Small Speakers", "\U0001F508", smallSpeakers()},
        {"Headphones", "\U0001F3A7", headphones()},
        // Microphone followed by the emoji variation selector.
        {"Podcast", "\U0001F399\uFE0F", podcast()},
        {"Bass Boost", "\U0001F4A5", bassBoost()},
    };
    return presets;
}

void to_json(nlohmann::json& json, const EQPreset& preset) {
    auto gains = nlohmann::json::array();
    // Every entry is written, so a preset built by its constructors always stores ten gains.
    for (float value : preset.gains) gains.push_back(jsonFromFloat(value));
    json = nlohmann::json{{"gains", std::move(gains)}};
}

namespace {

// "gains" counts only when it is an array made entirely of float numbers.
std::optional<std::vector<float>> gainsArray(const nlohmann::json& json) {
    auto found = json.find("gains");
    if (found == json.end() || !found->is_array()) return std::nullopt;
    std::vector<float> gains;
    gains.reserve(found->size());
    for (const auto& element : *found) {
        auto value = floatFromJson(element);
        // A single non-number element, as in [1, "x"], rejects the whole array, and the older keys
        // are read instead.
        if (!value) return std::nullopt;
        gains.push_back(*value);
    }
    return gains;
}

}  // namespace

void from_json(const nlohmann::json& json, EQPreset& preset) {
    if (!json.is_object()) throw nlohmann::json::type_error::create(302, "equaliser preset is not an object", &json);
    if (auto gains = gainsArray(json)) {
        // The vector constructor is used, so an empty array gives ten zeros and a longer one is
        // cut to ten.
        preset = EQPreset(std::move(*gains));
        return;
    }
    // Presets saved before the ten-band editor existed carry only the three simple bands.
    preset = EQPreset(optionalFloatMember(json, "bassGain", 0), optionalFloatMember(json, "midGain", 0),
                      optionalFloatMember(json, "trebleGain", 0));
}

std::optional<EQPreset> EQPreset::decode(const std::string& text) { return decodeJsonText<EQPreset>(text); }
std::optional<EQPreset> EQPreset::fromJson(const nlohmann::json& json) { return decodeJsonValue<EQPreset>(json); }

}  // namespace tessaphone::dsp
