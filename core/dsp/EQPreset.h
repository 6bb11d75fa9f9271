#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dsp/EQBand.h"
#include "dsp/EQSimpleBand.h"

namespace tessaphone::dsp {

struct NamedEQPreset;

// The equaliser setting of one application: one gain in dB per band. Gains are not clamped here;
// the processor clamps them when it applies them. A plain value, safe to copy between threads.
struct EQPreset {
    // Always kEQBandCount entries after any constructor or decode; code that assigns it directly
    // assigns ten entries.
    std::vector<float> gains;

    // Flat: ten zeros.
    EQPreset();
    // Fewer than ten gains are padded with zeros at the end, more than ten keep the first ten.
    explicit EQPreset(std::vector<float> gains);
    // Ten zeros, then the bass, mid and treble bands set.
    EQPreset(float bassGain, float midGain, float trebleGain);

    // Views of the bass, mid and treble bands; a setter changes only its own entry. A missing
    // entry (gains assigned too short) reads as 0, and a setter first pads gains to ten entries.
    float gain(EQSimpleBand band) const;
    void setGain(EQSimpleBand band, float gain);
    float bassGain() const { return gain(EQSimpleBand::bass); }
    float midGain() const { return gain(EQSimpleBand::mid); }
    float trebleGain() const { return gain(EQSimpleBand::treble); }
    void setBassGain(float value) { setGain(EQSimpleBand::bass, value); }
    void setMidGain(float value) { setGain(EQSimpleBand::mid, value); }
    void setTrebleGain(float value) { setGain(EQSimpleBand::treble, value); }

    // Every gain strictly below 0.05 dB in magnitude.
    bool isFlat() const;

    // Name of the first named preset with exactly these gains; a flat preset matches none.
    std::optional<std::string> matchedPresetName() const;

    // Exact comparison of the gains, no tolerance.
    friend bool operator==(const EQPreset&, const EQPreset&) = default;

    // Named presets, each built once on first use.
    static const EQPreset& rock();
    static const EQPreset& pop();
    static const EQPreset& jazz();
    static const EQPreset& classical();
    static const EQPreset& electronic();
    static const EQPreset& hipHop();
    static const EQPreset& rnb();
    static const EQPreset& lateNight();
    static const EQPreset& smallSpeakers();
    static const EQPreset& headphones();
    static const EQPreset& podcast();
    static const EQPreset& bassBoost();

    // The twelve named presets in the order the views list them.
    static const std::vector<NamedEQPreset>& allNamedPresets();

    // Decodes stored JSON text or a parsed value; any failure gives no value, nothing is thrown.
    static std::optional<EQPreset> decode(const std::string& text);
    static std::optional<EQPreset> fromJson(const nlohmann::json& json);
};

struct NamedEQPreset {
    std::string name;
    std::string icon;  // an emoji shown beside the name
    EQPreset preset;
};

// Encodes {"gains": [...]}. Decoding takes "gains" when it is an array of numbers, otherwise the
// older "bassGain"/"midGain"/"trebleGain" keys (each optional, missing = 0); it throws
// nlohmann::json::exception for a non-object or a legacy key that is present but not a number.
void to_json(nlohmann::json& json, const EQPreset& preset);
void from_json(const nlohmann::json& json, EQPreset& preset);

}  // namespace tessaphone::dsp
