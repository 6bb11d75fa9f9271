/*
 * Checks the JSON coding of an application's saved settings: which keys are written, how a record
 * written by another build is read, and which inputs make decoding fail. decodeSettings wraps
 * dsp::decodeJsonValue, whose empty optional marks a rejected record; the tests compare against
 * the plainSettings and fullSettings samples and a hand-written stored record. Eight members are
 * required and three are optional (output device, EQ preset, compressor preset). A missing or
 * wrongly typed required member, or a present optional of the wrong shape, fails the whole record,
 * while unknown members are dropped on decode and so never written back.
 */
#include "control/AppSettings.h"

#include <gtest/gtest.h>

#include "dsp/JsonCoding.h"
#include "support/PersistenceSamples.h"

using namespace tessaphone::control;
using namespace tessaphone::control::testing;
using nlohmann::json;

namespace {

// A stored record with every member, as another build would have written it.
json storedRecord() {
    // Holds all eleven members: the eight required ones and the three optionals.
    return json::parse(R"({"volume": 0.8, "isMuted": true, "outputDeviceUID": "hdmi", "isTapped": true,
        "eqPreset": {"gains": [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]}, "balance": -0.5,
        "compressorPreset": {"bands": []}, "limiterEnabled": false, "normalizationEnabled": true,
        "stereoWidth": 1.2, "crossfeedAmount": 0.1})");
}

// An empty optional means the record was rejected.
std::optional<AppSettings> decodeSettings(const json& value) {
    return tessaphone::dsp::decodeJsonValue<AppSettings>(value);
}

}  // namespace

TEST(AppSettings, RecordWithoutOptionalsHasExactlyEightMembers) {
    json encoded = plainSettings();
    // The eight required members only; with the three optionals present a record has eleven, as
    // the next test shows.
    EXPECT_EQ(encoded.size(), 8u);
    for (const char* key : {"outputDeviceUID", "eqPreset", "compressorPreset"}) EXPECT_FALSE(encoded.contains(key)) << key;
    auto decoded = decodeSettings(encoded);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->outputDeviceUID);
    EXPECT_FALSE(decoded->eqPreset);
    EXPECT_FALSE(decoded->compressorPreset);
    EXPECT_EQ(*decoded, plainSettings());
}

TEST(AppSettings, FullRecordUsesTheFieldNamesAndRoundTrips) {
    json encoded = fullSettings();
    EXPECT_EQ(encoded.size(), 11u);
    EXPECT_EQ(encoded["volume"], 0.8);  // the float's shortest form, not 0.800000011920929
    EXPECT_EQ(encoded["outputDeviceUID"], "alsa_output.usb-DAC");
    EXPECT_EQ(encoded["isMuted"], true);
    EXPECT_EQ(encoded["balance"], -0.25);
    EXPECT_EQ(encoded["eqPreset"]["gains"].size(), 10u);
    EXPECT_EQ(encoded["compressorPreset"]["bands"].size(), 3u);
    // Goes through dump and parse, so the text form round-trips too.
    EXPECT_EQ(decodeSettings(json::parse(encoded.dump())), fullSettings());
}

TEST(AppSettings, DecodesStoredRecordOfAnotherBuild) {
    auto decoded = decodeSettings(storedRecord());
    ASSERT_TRUE(decoded);
    EXPECT_FLOAT_EQ(decoded->volume, 0.8f);
    EXPECT_EQ(decoded->outputDeviceUID, "hdmi");
    ASSERT_TRUE(decoded->eqPreset);
    EXPECT_FLOAT_EQ(decoded->eqPreset->gains[9], 10.0f);
    ASSERT_TRUE(decoded->compressorPreset);
    EXPECT_TRUE(decoded->compressorPreset->bands.empty());
    EXPECT_TRUE(decoded->normalizationEnabled);
    EXPECT_FLOAT_EQ(decoded->crossfeedAmount, 0.1f);
}

// Each of the eight required members is tried both missing and with a value of the wrong JSON
// type.
TEST(AppSettings, EachRequiredMemberMissingOrWronglyTypedFailsTheRecord) {
    struct Case {
        const char* key;
        json wrongValue;
    };
    const Case cases[] = {
        {"volume", "0.8"},
        {"isMuted", 1},
        {"isTapped", "true"},
        {"balance", true},
        {"limiterEnabled", nullptr},
        {"normalizationEnabled", 0},
        {"stereoWidth", json::array({1})},
        {"crossfeedAmount", json::object()},
    };
    for (const auto& c : cases) {
        json missing = storedRecord();
        missing.erase(c.key);
        EXPECT_FALSE(decodeSettings(missing)) << "missing " << c.key;
        json wrong = storedRecord();
        // Each wrong value has a different JSON type from what the member needs, e.g. the string
        // "0.8" for the volume number.
        wrong[c.key] = c.wrongValue;
        EXPECT_FALSE(decodeSettings(wrong)) << c.key << " = " << c.wrongValue.dump();
    }
}

TEST(AppSettings, NullOptionalsReadAsAbsentAndPresentOnesMustDecode) {
    json record = storedRecord();
    // A null optional decodes as absent rather than failing the record.
    for (const char* key : {"outputDeviceUID", "eqPreset", "compressorPreset"}) record[key] = nullptr;
    auto decoded = decodeSettings(record);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->outputDeviceUID);
    EXPECT_FALSE(decoded->eqPreset);
    EXPECT_FALSE(decoded->compressorPreset);

    const std::pair<const char*, json> badOptionals[] = {
        {"outputDeviceUID", 5}, {"eqPreset", "flat"}, {"compressorPreset", json::object()}, {"compressorPreset", 1}};
    for (const auto& [key, value] : badOptionals) {
        json bad = storedRecord();
        bad[key] = value;
        EXPECT_FALSE(decodeSettings(bad)) << key << " = " << value.dump();
    }
}

TEST(AppSettings, ExtraMembersAreIgnoredAndNotWrittenBack) {
    json record = storedRecord();
    record["futureSetting"] = {{"nested", true}};
    auto decoded = decodeSettings(record);
    ASSERT_TRUE(decoded);
    // The extra member changes nothing in the decoded settings.
    EXPECT_EQ(*decoded, *decodeSettings(storedRecord()));
    // Encoding writes only the known members, so the extra one is lost once the record is saved
    // again.
    EXPECT_FALSE(json(*decoded).contains("futureSetting"));
}

TEST(AppSettings, NonObjectsAndOutOfRangeNumbersDoNotDecode) {
    // Arrays, null, strings and numbers are each rejected; only an object decodes.
    for (const char* text : {"[]", "null", "\"x\"", "3"}) EXPECT_FALSE(decodeSettings(json::parse(text))) << text;
    json huge = storedRecord();
    huge["volume"] = 1e300;  // beyond what a 32-bit float holds
    EXPECT_FALSE(decodeSettings(huge));
}

TEST(AppSettings, EqualityIsFieldByFieldAndTellsAbsentFromEmptyDevice) {
    EXPECT_EQ(fullSettings(), fullSettings());
    AppSettings empty = plainSettings();
    // An empty device string is a present value, so it differs from an absent device.
    empty.outputDeviceUID = "";
    EXPECT_NE(empty, plainSettings());
    AppSettings otherEQ = fullSettings();
    otherEQ.eqPreset->gains[0] += 0.5f;
    EXPECT_NE(otherEQ, fullSettings());
}
