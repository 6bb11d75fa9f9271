/*
 * Checks how RecordingFormat and RecordingMode map to JSON strings through nlohmann::json, along
 * with their display names and file extension. Decoding accepts only the exact lowercase raw
 * strings and throws json::exception for anything else.
 */
#include "engine/RecordingFormat.h"

#include <gtest/gtest.h>

using namespace tessaphone::engine;
using nlohmann::json;

TEST(RecordingFormat, RawValuesNamesAndExtensions) {
    EXPECT_EQ(json(RecordingFormat::wav).dump(), "\"wav\"");
    EXPECT_EQ(json(RecordingFormat::m4a).dump(), "\"m4a\"");
    EXPECT_EQ(displayName(RecordingFormat::wav), "WAV (Lossless)");
    EXPECT_EQ(displayName(RecordingFormat::m4a), "M4A (Compressed)");
    EXPECT_EQ(fileExtension(RecordingFormat::m4a), "m4a");
    EXPECT_EQ(json(RecordingMode::original).dump(), "\"original\"");
    EXPECT_EQ(displayName(RecordingMode::both), "Both");
}

TEST(RecordingFormat, DecodingRejectsOtherStringsAndTypes) {
    // "WAV" shows that matching is case-sensitive; the other inputs cover an unknown format, an
    // empty string, a number and null.
    for (const char* bad : {"\"WAV\"", "\"mp3\"", "\"\"", "1", "null"}) {
        EXPECT_THROW(json::parse(bad).get<RecordingFormat>(), json::exception) << bad;
        EXPECT_THROW(json::parse(bad).get<RecordingMode>(), json::exception) << bad;
    }
    EXPECT_EQ(json::parse("\"both\"").get<RecordingMode>(), RecordingMode::both);
    EXPECT_EQ(json::parse("\"m4a\"").get<RecordingFormat>(), RecordingFormat::m4a);
}
