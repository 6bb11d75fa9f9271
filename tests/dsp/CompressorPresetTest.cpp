/*
 * Tests CompressorPreset and CompressorBandSettings: when a preset counts as off, the order,
 * identity and sample values of the eight named presets, and their JSON form through
 * nlohmann::json. Encoding is checked for exact text, and decoding for round trips, defaults of
 * optional band members and rejection of bad input. One helper builds presets that differ only in
 * ratio. Another builds every smallest one-field change of a preset, to show that equality has no
 * tolerance.
 */
#include "dsp/CompressorPreset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace tessaphone::dsp;
using nlohmann::json;

namespace {

// Every band gets threshold 0, attack 10, release 100, no make-up or look-ahead, peak detection
// and no auto make-up, so only the ratios vary.
CompressorPreset withRatios(std::vector<float> ratios) {
    CompressorPreset preset;
    for (float ratio : ratios) preset.bands.push_back({0, ratio, 10, 100, 0, 0, DetectionMode::peak, false});
    return preset;
}

// Every way of nudging one field of one band.
std::vector<CompressorPreset> singleFieldChanges(const CompressorPreset& preset) {
    std::vector<CompressorPreset> changed;
    for (std::size_t i = 0; i < preset.bands.size(); ++i) {
        // Each call copies the preset, changes one field of band i and keeps the copy, giving
        // eight copies per band.
        auto bump = [&](auto mutate) {
            CompressorPreset copy = preset;
            mutate(copy.bands[i]);
            changed.push_back(copy);
        };
        // std::nextafter moves a float to the neighbouring representable value toward the target,
        // the smallest change a float allows; for example, −12 moves up by one unit in the last
        // place.
        bump([](auto& b) { b.threshold = std::nextafter(b.threshold, 100.0f); });
        bump([](auto& b) { b.ratio = std::nextafter(b.ratio, 100.0f); });
        bump([](auto& b) { b.attackMs = std::nextafter(b.attackMs, 1e6f); });
        bump([](auto& b) { b.releaseMs = std::nextafter(b.releaseMs, 1e6f); });
        bump([](auto& b) { b.makeupGain = std::nextafter(b.makeupGain, 100.0f); });
        bump([](auto& b) { b.lookaheadMs = std::nextafter(b.lookaheadMs, 100.0f); });
        bump([](auto& b) {
            b.detectionMode = b.detectionMode == DetectionMode::peak ? DetectionMode::rms : DetectionMode::peak;
        });
        bump([](auto& b) { b.autoMakeup = !b.autoMakeup; });
    }
    return changed;
}

}  // namespace

TEST(CompressorPreset, OffTest) {
    EXPECT_TRUE(CompressorPreset::off().isOff());
    // 1.04 in every band still counts as off, yet 1.05 in any single band turns the preset on; a
    // preset with no bands is off.
    EXPECT_TRUE(withRatios({1.04f, 1.0f, 1.04f}).isOff());
    EXPECT_TRUE(withRatios({}).isOff());
    EXPECT_FALSE(withRatios({1.0f, 1.05f, 1.0f}).isOff());
    EXPECT_FALSE(withRatios({1.0f, 1.0f, 20.0f}).isOff());
    // Only the entry named Off may be off.
    for (const auto& named : CompressorPreset::allPresets())
        EXPECT_EQ(named.preset.isOff(), named.name == "Off") << named.name;
}

TEST(CompressorPreset, AllPresetsOrderAndLookup) {
    const auto& all = CompressorPreset::allPresets();
    const std::vector<std::string> names{"Off", "Gentle", "Music", "Vocal", "Podcast", "Broadcast", "Night Mode", "Cinema"};
    ASSERT_EQ(all.size(), names.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].name, names[i]);
        EXPECT_EQ(all[i].preset.bands.size(), 3u);
    }
    const CompressorPreset* members[] = {&CompressorPreset::off(),       &CompressorPreset::gentle(),
                                         &CompressorPreset::music(),     &CompressorPreset::vocal(),
                                         &CompressorPreset::podcast(),   &CompressorPreset::broadcast(),
                                         &CompressorPreset::nightMode(), &CompressorPreset::cinema()};
    // The list holds the same values as the static accessors, in the same order.
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].preset, *members[i]) << names[i];

    // Every named preset is distinct from every other, and a one-field change matches none.
    for (const auto& named : all) {
        std::size_t equal = 0;
        // A count of exactly one means each preset equals only itself.
        for (const auto& other : all) equal += other.preset == named.preset ? 1 : 0;
        EXPECT_EQ(equal, 1u) << named.name;
        // A one-ulp or flag change must match no named preset, which needs == to compare every
        // field exactly.
        for (const auto& changed : singleFieldChanges(named.preset))
            for (const auto& other : all) EXPECT_NE(changed, other.preset) << named.name << " vs " << other.name;
    }
}

TEST(CompressorPreset, TableValues) {
    const auto& music = CompressorPreset::music();
    // Band fields run threshold, ratio, attackMs, releaseMs, makeupGain, lookaheadMs,
    // detectionMode, autoMakeup.
    EXPECT_EQ(music.bands[1], (CompressorBandSettings{-12, 1.8f, 30, 200, 1, 0, DetectionMode::peak, false}));
    const auto& night = CompressorPreset::nightMode();
    for (const auto& band : night.bands) {
        EXPECT_EQ(band.lookaheadMs, 5);
        EXPECT_EQ(band.detectionMode, DetectionMode::rms);
        EXPECT_TRUE(band.autoMakeup);
    }
    EXPECT_EQ(night.bands[2], (CompressorBandSettings{-20, 2.5f, 15, 250, 0, 5, DetectionMode::rms, true}));
    const auto& cinema = CompressorPreset::cinema();
    EXPECT_EQ(cinema.bands[0].detectionMode, DetectionMode::peak);
    EXPECT_EQ(cinema.bands[1].detectionMode, DetectionMode::rms);
    EXPECT_EQ(cinema.bands[2].detectionMode, DetectionMode::peak);
    EXPECT_EQ(cinema.bands[1], (CompressorBandSettings{-14, 3, 15, 200, 0, 3, DetectionMode::rms, true}));
    EXPECT_EQ(CompressorPreset::broadcast().bands[0],
              (CompressorBandSettings{-22, 4, 5, 100, 4, 0, DetectionMode::peak, false}));
}

TEST(CompressorPreset, EncodesEveryKeyWithRawValues) {
    // Assigning a preset to json goes through the library's to_json hook; the result has bands as
    // its only key.
    json encoded = CompressorPreset::cinema();
    ASSERT_EQ(encoded.size(), 1u);
    ASSERT_EQ(encoded["bands"].size(), 3u);
    // Keys come out in alphabetical order, whole floats keep a .0, and the detection mode is
    // written as its raw string.
    EXPECT_EQ(encoded["bands"][1].dump(), R"({"attackMs":15.0,"autoMakeup":true,"detectionMode":"rms","lookaheadMs":3.0,)"
                                          R"("makeupGain":0.0,"ratio":3.0,"releaseMs":200.0,"threshold":-14.0})");
    json music = CompressorPreset::music();
    // The float 1.8f must be written as 1.8, not as the longer digits it has once widened to
    // double.
    EXPECT_EQ(music["bands"][1]["ratio"].dump(), "1.8");
    EXPECT_EQ(json(DetectionMode::peak).dump(), R"("peak")");

    // Decoding the dumped text of every named preset gives the same preset back.
    for (const auto& named : CompressorPreset::allPresets())
        EXPECT_EQ(CompressorPreset::decode(json(named.preset).dump()), named.preset) << named.name;
}

TEST(CompressorPreset, OptionalBandMembersDefaultWhenAbsentOrNull) {
    // Absent or null lookaheadMs, detectionMode and autoMakeup read as 0, peak and false; unknown
    // keys such as other are ignored.
    const CompressorBandSettings expected{-10, 2, 5, 50, 1, 0, DetectionMode::peak, false};
    for (const char* text : {
             R"({"threshold": -10, "ratio": 2, "attackMs": 5, "releaseMs": 50, "makeupGain": 1})",
             R"({"threshold": -10, "ratio": 2, "attackMs": 5, "releaseMs": 50, "makeupGain": 1,)"
             R"( "lookaheadMs": null, "detectionMode": null, "autoMakeup": null, "other": "x"})",
         }) {
        EXPECT_EQ(CompressorBandSettings::decode(text), expected) << text;
    }
}

TEST(CompressorPreset, StoredBandCountIsKept) {
    const char* text = R"({"bands": [
        {"threshold": -10, "ratio": 2, "attackMs": 5, "releaseMs": 50, "makeupGain": 1},
        {"threshold": -20, "ratio": 4, "attackMs": 1, "releaseMs": 80, "makeupGain": 0,
         "lookaheadMs": 2.5, "detectionMode": "rms", "autoMakeup": true}]})";
    // Decoding keeps the stored number of bands rather than filling up to three.
    auto preset = CompressorPreset::decode(text);
    ASSERT_TRUE(preset.has_value());
    ASSERT_EQ(preset->bands.size(), 2u);
    EXPECT_EQ(preset->bands[1], (CompressorBandSettings{-20, 4, 1, 80, 0, 2.5f, DetectionMode::rms, true}));
    // An empty list gives a preset with no bands, equal to a default-constructed one.
    EXPECT_EQ(CompressorPreset::decode(R"({"bands": []})"), CompressorPreset{});
}

TEST(CompressorPreset, UndecodableInputGivesNoValue) {
    const std::string base = R"("threshold": -10, "attackMs": 5, "releaseMs": 50, "makeupGain": 1)";
    // Each bad band is tried alone and as the only band of a preset, so one bad band rejects the
    // whole preset. Types are never coerced, mode names are case-sensitive, and a ratio of 1e40,
    // beyond float range, is refused.
    for (const std::string& band : {
             "{" + base + "}",                    // no ratio
             "{" + base + R"(, "ratio": null})",  // required member null
             "{" + base + R"(, "ratio": "2"})",   // wrong type
             "{" + base + R"(, "ratio": true})",
             "{" + base + R"(, "ratio": 2, "detectionMode": "Peak"})",
             "{" + base + R"(, "ratio": 2, "detectionMode": "average"})",
             "{" + base + R"(, "ratio": 2, "detectionMode": 1})",
             "{" + base + R"(, "ratio": 2, "autoMakeup": 1})",
             "{" + base + R"(, "ratio": 2, "autoMakeup": "true"})",
             "{" + base + R"(, "ratio": 2, "lookaheadMs": "3"})",
             "{" + base + R"(, "ratio": 1e40})",
             std::string("[1, 2]"),
         }) {
        EXPECT_EQ(CompressorBandSettings::decode(band), std::nullopt) << band;
        EXPECT_EQ(CompressorPreset::decode(R"({"bands": [)" + band + "]}"), std::nullopt) << band;
    }
    // At preset level, these all give no value: a missing, null or non-array bands member, a
    // non-object root, and text that is not complete JSON.
    for (const char* text : {"{}", R"({"bands": null})", R"({"bands": {}})", R"([])", "null", "{", ""})
        EXPECT_EQ(CompressorPreset::decode(text), std::nullopt) << text;
    // fromJson reports failure as nullopt, while get<CompressorPreset> goes through the library's
    // from_json path and throws json::exception for the same empty object.
    EXPECT_EQ(CompressorPreset::fromJson(json::object()), std::nullopt);
    EXPECT_THROW(json::object().get<CompressorPreset>(), json::exception);
}

TEST(DetectionMode, RawValues) {
    // Raw values are the lowercase names, and reading them back is case-sensitive.
    EXPECT_EQ(rawValue(DetectionMode::peak), "peak");
    EXPECT_EQ(rawValue(DetectionMode::rms), "rms");
    EXPECT_EQ(detectionModeFromRaw("rms"), DetectionMode::rms);
    EXPECT_EQ(detectionModeFromRaw("RMS"), std::nullopt);
}
