/*
 * Checks the ten-band equalizer model: the fixed tables of band frequencies and labels, presets
 * that always hold ten gains with bass, mid and treble views at bands 3, 5 and 7, the flat and
 * active thresholds, and the twelve named presets with name matching on exact gains. It also
 * checks JSON round trips. Preset decoding prefers a valid gains array and otherwise falls back to
 * the legacy per-band keys, while EQBand decoding needs every member. The band-type and
 * simple-band enums map to raw integers with range checks.
 */
#include "dsp/EQPreset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

using namespace tessaphone::dsp;
using nlohmann::json;

namespace {

// Builds ten gains that are zero except at the listed band indices.
std::vector<float> withBands(std::initializer_list<std::pair<int, float>> entries) {
    std::vector<float> gains(10, 0.0f);
    for (auto [band, gain] : entries) gains[static_cast<std::size_t>(band)] = gain;
    return gains;
}

}  // namespace

TEST(EQBandTables, FrequenciesAndLabels) {
    EXPECT_EQ(kEQBandCount, 10);
    const float frequencies[] = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
    const char* labels[] = {"31", "62", "125", "250", "500", "1K", "2K", "4K", "8K", "16K"};
    for (int i = 0; i < kEQBandCount; ++i) {
        EXPECT_EQ(kEQFrequencies[static_cast<std::size_t>(i)], frequencies[i]);
        EXPECT_EQ(kEQLabels[static_cast<std::size_t>(i)], labels[i]);
    }
}

TEST(EQPreset, GainsArePaddedOrCutToTenBands) {
    // A gains vector is padded with zeros or cut so that it always has ten entries.
    EXPECT_EQ(EQPreset(std::vector<float>{1, 2, 3}).gains, (std::vector<float>{1, 2, 3, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(EQPreset(std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).gains,
              (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(EQPreset(std::vector<float>{}).gains, std::vector<float>(10, 0.0f));
    EQPreset flat;
    EXPECT_EQ(flat.gains, std::vector<float>(10, 0.0f));
    EXPECT_TRUE(flat.isFlat());
}

TEST(EQPreset, SimpleBandsAreBandsThreeFiveAndSeven) {
    // The three-value constructor writes only bands 3, 5 and 7, so a zero mid gain leaves all ten
    // bands zero apart from bass and treble.
    EQPreset preset(2, 0, -3);
    EXPECT_EQ(preset.gains, withBands({{3, 2}, {7, -3}}));
    EXPECT_EQ(preset.bassGain(), 2);
    EXPECT_EQ(preset.midGain(), 0);
    EXPECT_EQ(preset.trebleGain(), -3);

    preset.setMidGain(4.5f);
    EXPECT_EQ(preset.gains, withBands({{3, 2}, {5, 4.5f}, {7, -3}}));
    EXPECT_EQ(preset.gain(EQSimpleBand::mid), 4.5f);
}

TEST(EQPreset, SimpleBandViewsOfATooShortGainsArray) {
    EQPreset preset;
    // Assigning gains directly skips the padding: getters read 0 for missing bands, and a setter
    // first grows the vector to ten.
    preset.gains = {1, 2, 3};
    EXPECT_EQ(preset.trebleGain(), 0);
    preset.setTrebleGain(5);
    EXPECT_EQ(preset.gains, (std::vector<float>{1, 2, 3, 0, 0, 0, 0, 5, 0, 0}));
}

TEST(EQPreset, FlatAndActiveUseTheSameStrictLimit) {
    struct Case {
        float gain;
        bool flat;
    };
    // A preset is flat only while every band stays strictly under 0.05 in magnitude, so 0.0499 is
    // flat and 0.05 is not.
    for (auto [gain, flat] : {Case{0.0f, true}, Case{0.0499f, true}, Case{-0.0499f, true}, Case{0.05f, false},
                              Case{-0.05f, false}, Case{0.0501f, false}, Case{-6.0f, false}}) {
        EQPreset preset(withBands({{9, gain}}));
        EXPECT_EQ(preset.isFlat(), flat) << gain;
        EQBand band{gain, 1000, 1.4f, EQBandType::peaking};
        // A band is active only strictly above 0.05 dB, so at exactly 0.05 it is inactive
        // although the preset is no longer flat.
        EXPECT_EQ(band.isActive(), std::fabs(gain) > 0.05f) << gain;
    }
    EXPECT_FALSE((EQBand{0.05f, 1000, 1.4f, EQBandType::peaking}.isActive()));
    EXPECT_TRUE((EQBand{0.0501f, 1000, 1.4f, EQBandType::peaking}.isActive()));
}

TEST(EQPreset, NamedPresetsInOrderWithIcons) {
    const auto& all = EQPreset::allNamedPresets();
    // Twelve presets come in a fixed order, each with ten gains and none of them flat.
    ASSERT_EQ(all.size(), 12u);
    const std::vector<std::string> names{"Rock", "Pop",        "Jazz",           "Classical",  "Electronic", "Hip-Hop",
                                         "R&B",  "Late Night", "Small Speakers", "Headphones", "Podcast",    "Bass Boost"};
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].name, names[i]);
        EXPECT_EQ(all[i].preset.gains.size(), 10u);
        EXPECT_FALSE(all[i].preset.isFlat()) << all[i].name;
    }
    EXPECT_EQ(all[0].preset, EQPreset::rock());
    EXPECT_EQ(all[11].preset, EQPreset::bassBoost());
    EXPECT_EQ(EQPreset::lateNight().gains, (std::vector<float>{-6, -4, -2, 0, 1, 2, 2, 1, 0, -1}));
    EXPECT_EQ(EQPreset::podcast().gains, (std::vector<float>{-4, -3, -2, 0, 2, 4, 4, 3, 1, -2}));
    EXPECT_EQ(all[5].icon, all[9].icon);  // Hip-Hop and Headphones share the headphones emoji
    EXPECT_EQ(all[5].icon, "\xF0\x9F\x8E\xA7");
    EXPECT_EQ(all[10].icon, "\xF0\x9F\x8E\x99\xEF\xB8\x8F");  // microphone + variation selector
    // Each named-preset accessor returns a reference to one shared object.
    EXPECT_EQ(&EQPreset::rock(), &EQPreset::rock());
}

TEST(EQPreset, MatchedPresetNameNeedsExactGains) {
    EXPECT_EQ(EQPreset::rock().matchedPresetName(), "Rock");
    // Matching looks only at gains, so an anonymous vector equal to the Headphones gains gets that
    // name, while a flat preset matches none.
    EXPECT_EQ(EQPreset(std::vector<float>{2, 1, 0, -1, -1, 0, 1, 2, 2, 3}).matchedPresetName(), "Headphones");
    EXPECT_EQ(EQPreset().matchedPresetName(), std::nullopt);
    for (const auto& named : EQPreset::allNamedPresets()) {
        EXPECT_EQ(named.preset.matchedPresetName(), named.name);
        for (std::size_t band = 0; band < 10; ++band) {
            EQPreset changed = named.preset;
            // Raising one band by a single float step breaks the match, which shows that the
            // comparison has no tolerance.
            changed.gains[band] = std::nextafter(changed.gains[band], 100.0f);
            EXPECT_EQ(changed.matchedPresetName(), std::nullopt) << named.name << " band " << band;
        }
    }
}

TEST(EQPreset, EncodesOnlyTheGains) {
    json encoded = EQPreset(2, 0, -3);
    // Only a gains member is written, with all ten values and whole numbers shown as 2.0.
    EXPECT_EQ(encoded.dump(), R"({"gains":[0.0,0.0,0.0,2.0,0.0,0.0,0.0,-3.0,0.0,0.0]})");
    // Floats are written in their shortest form and read back bit-identical.
    EQPreset fractional(std::vector<float>{1.8f, -0.1f, 0.05f, 11.999f, -12, 1e-7f, 3.3f, 0, 0, 7.25f});
    json fractionalJson = fractional;
    EXPECT_EQ(fractionalJson["gains"][0].dump(), "1.8");
    EXPECT_EQ(fractionalJson["gains"][1].dump(), "-0.1");
    EXPECT_EQ(EQPreset::decode(fractionalJson.dump()), fractional);
    for (const auto& named : EQPreset::allNamedPresets()) {
        json stored = named.preset;
        // Every encoded preset is an object with exactly one member.
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(EQPreset::decode(stored.dump()), named.preset);
    }
}

TEST(EQPreset, DecodingTableWithLegacyKeys) {
    struct Case {
        const char* text;
        std::vector<float> gains;
    };
    // A valid gains array wins over the legacy keys. A non-array, a non-number element or a value
    // beyond float range such as 1e300 drops the array, and then bassGain, midGain and trebleGain
    // fill bands 3, 5 and 7, with null keys skipped. Extra members are ignored, and nothing at all
    // gives a flat preset.
    const Case cases[] = {
        {R"({"gains": [1, 2]})", withBands({{0, 1}, {1, 2}})},
        {R"({})", withBands({})},
        {R"({"gains": null})", withBands({})},
        {R"({"bassGain": 2, "trebleGain": -3})", withBands({{3, 2}, {7, -3}})},
        {R"({"bassGain": null, "midGain": 1.5, "trebleGain": null})", withBands({{5, 1.5f}})},
        {R"({"gains": "x", "midGain": 4})", withBands({{5, 4}})},
        {R"({"gains": [1, "2"], "midGain": 4})", withBands({{5, 4}})},
        {R"({"gains": [1, true], "bassGain": 1})", withBands({{3, 1}})},
        {R"({"gains": [1, 1e300], "bassGain": 1})", withBands({{3, 1}})},
        {R"({"gains": [1, 2], "midGain": 4})", withBands({{0, 1}, {1, 2}})},
        {R"({"gains": [1, 2], "midGain": "ignored"})", withBands({{0, 1}, {1, 2}})},
        {R"({"gains": [0,1,2,3,4,5,6,7,8,9,10,11], "extra": [1]})", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        auto preset = EQPreset::decode(c.text);
        ASSERT_TRUE(preset.has_value()) << c.text;
        EXPECT_EQ(preset->gains, c.gains) << c.text;
        // Conversion through nlohmann's get must give the same gains as decode.
        EXPECT_EQ(json::parse(c.text).get<EQPreset>().gains, c.gains) << c.text;
    }
}

TEST(EQPreset, UndecodableInputGivesNoValue) {
    // Decoding fails on non-objects, broken or empty text, and on legacy keys with a wrong type or
    // a value beyond float range, even when a broken gains array forced the fallback.
    for (const char* text :
         {R"([1, 2, 3])", R"("rock")", "null", "7", R"({"bassGain": "loud"})", R"({"gains": "x", "trebleGain": true})",
          R"({"midGain": 1e300})", R"({"gains": [1,)", "", "not json"}) {
        EXPECT_EQ(EQPreset::decode(text), std::nullopt) << text;
    }
    // fromJson takes an already parsed value and also rejects an array.
    EXPECT_EQ(EQPreset::fromJson(json::array()), std::nullopt);
    // Where decode returns no value, get<EQPreset> throws instead.
    EXPECT_THROW(json::parse(R"({"bassGain": "loud"})").get<EQPreset>(), json::exception);
}

TEST(EQBandType, RawValuesAndAllCases) {
    // The raw values 0 to 2 are lowShelf, peaking and highShelf in that order; anything outside
    // that range gives no value, and JSON stores the raw integer.
    EXPECT_EQ(kAllEQBandTypes,
              (std::array<EQBandType, 3>{EQBandType::lowShelf, EQBandType::peaking, EQBandType::highShelf}));
    EXPECT_EQ(eqBandTypeFromRaw(0), EQBandType::lowShelf);
    EXPECT_EQ(eqBandTypeFromRaw(2), EQBandType::highShelf);
    EXPECT_EQ(eqBandTypeFromRaw(3), std::nullopt);
    EXPECT_EQ(eqBandTypeFromRaw(-1), std::nullopt);
    EXPECT_EQ(json(EQBandType::highShelf).dump(), "2");
}

TEST(EQSimpleBand, RawValuesAreBandIndices) {
    // A simple band's raw value is its band index, so only 3, 5 and 7 convert.
    EXPECT_EQ(eqSimpleBandFromRaw(3), EQSimpleBand::bass);
    EXPECT_EQ(eqSimpleBandFromRaw(5), EQSimpleBand::mid);
    EXPECT_EQ(eqSimpleBandFromRaw(7), EQSimpleBand::treble);
    for (int raw : {0, 4, 6, 8, -3}) EXPECT_EQ(eqSimpleBandFromRaw(raw), std::nullopt) << raw;
    // The enum is hashable, and the duplicate bass collapses to a single entry.
    std::unordered_set<EQSimpleBand> set{EQSimpleBand::bass, EQSimpleBand::mid, EQSimpleBand::bass};
    EXPECT_EQ(set.size(), 2u);
}

TEST(EQBand, JsonRoundTripWithRawType) {
    EQBand band{-3.5f, 16000, 0.707f, EQBandType::highShelf};
    json encoded = band;
    // nlohmann's default object keeps its keys sorted, so members come out alphabetically, with
    // the type as its raw integer.
    EXPECT_EQ(encoded.dump(), R"({"frequency":16000.0,"gain":-3.5,"q":0.707,"type":2})");
    EXPECT_EQ(EQBand::decode(encoded.dump()), band);
    // Member order does not matter and extra members are ignored.
    EXPECT_EQ(EQBand::decode(R"({"gain": 1, "frequency": 62, "q": 1.4, "type": 1, "extra": 0})"),
              (EQBand{1, 62, 1.4f, EQBandType::peaking}));
}

TEST(EQBand, DecodingFailsOnMissingOrWrongMembers) {
    // Unlike preset decoding, there is no fallback: every member must be present and numeric, the
    // type must be an integer from 0 to 2, and the top level must be an object.
    for (const char* text : {
             R"({"frequency": 62, "q": 1.4, "type": 1})",
             R"({"gain": 1, "frequency": 62, "q": 1.4})",
             R"({"gain": "1", "frequency": 62, "q": 1.4, "type": 1})",
             R"({"gain": 1, "frequency": null, "q": 1.4, "type": 1})",
             R"({"gain": 1, "frequency": 62, "q": true, "type": 1})",
             R"({"gain": 1, "frequency": 62, "q": 1.4, "type": 3})",
             R"({"gain": 1, "frequency": 62, "q": 1.4, "type": -1})",
             R"({"gain": 1, "frequency": 62, "q": 1.4, "type": 1.5})",
             R"({"gain": 1, "frequency": 62, "q": 1.4, "type": "peaking"})",
             R"([1, 62, 1.4, 1])",
         }) {
        EXPECT_EQ(EQBand::decode(text), std::nullopt) << text;
    }
}
