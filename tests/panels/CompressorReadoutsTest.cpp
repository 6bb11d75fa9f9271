/*
 * Tests the compressor panel's pure helpers: the three band rows of settings text, the
 * gain-reduction bar cell with its width, gradient and label, the column layout of the table at
 * various widths, the editor's value texts, and withParam writing one field of one band. Each
 * table test runs a list of cases through the helper and compares whole structs. The PrintTo
 * overloads make failures show fields rather than raw bytes.
 */
#include "console/panels/CompressorReadouts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace tessaphone::app::panels {

// Found by googletest through argument-dependent lookup, so these must stay in the same namespace
// as the row, cell and column types.
void PrintTo(const CompressorRow& row, std::ostream* out) {
    *out << '{' << row.band.toStdString() << ", " << row.threshold.toStdString() << ", " << row.ratio.toStdString() << ", "
         << row.attack.toStdString() << ", " << row.release.toStdString() << '}';
}

void PrintTo(const GainReductionCell& cell, std::ostream* out) {
    *out << '{' << cell.width << ", " << cell.leading.toStdString() << ", " << cell.trailing.toStdString() << '@'
         << cell.trailingOpacity << ", " << cell.text.toStdString() << '}';
}

void PrintTo(const TableColumn& column, std::ostream* out) {
    *out << '{' << column.x << ", " << column.width << ", line " << column.line << '}';
}

namespace {

using dsp::CompressorBandSettings;
using dsp::CompressorPreset;

// A preset with a single band, leaving bands 1 and 2 missing.
CompressorPreset oneBand(float threshold, float ratio, float attack, float release) {
    CompressorPreset preset;
    preset.bands.push_back(CompressorBandSettings{threshold, ratio, attack, release});
    return preset;
}

TEST(CompressorReadouts, BroadcastRows) {
    const auto rows = compressorRows(CompressorPreset::broadcast());
    EXPECT_EQ(rows[0], (CompressorRow{"Low Band (<250 Hz)", "-22 dB", "4:1", "5 ms", "100 ms"}));
    EXPECT_EQ(rows[1], (CompressorRow{"Mid Band (250 Hz \u2013 4 kHz)", "-14 dB", "5:1", "3 ms", "80 ms"}));
    EXPECT_EQ(rows[2], (CompressorRow{"High Band (>4 kHz)", "-18 dB", "4:1", "3 ms", "60 ms"}));
}

TEST(CompressorReadouts, RoundingOfTheCells) {
    struct Case {
        CompressorPreset preset;
        CompressorRow first;
    };
    const Case cases[] = {
        {oneBand(-12.7f, 2.5f, 0.6f, 99.9f), {"Low Band (<250 Hz)", "-12 dB", "2:1", "0 ms", "99 ms"}},
        {oneBand(-0.4f, 1.5f, 10, 100), {"Low Band (<250 Hz)", "0 dB", "2:1", "10 ms", "100 ms"}},
    };
    for (const Case& c : cases) EXPECT_EQ(compressorRows(c.preset)[0], c.first);
}

// Only the four values are compared, not the band titles. The empty preset checks rows 0 to 2, and
// the one-band preset checks rows 1 and 2.
TEST(CompressorReadouts, MissingBandsShowTheFallback) {
    const CompressorRow fallback{"", "-20 dB", "4:1", "10 ms", "100 ms"};
    for (const CompressorPreset& preset : {CompressorPreset{}, oneBand(-30, 2, 1, 50)}) {
        const auto rows = compressorRows(preset);
        for (std::size_t i = preset.bands.size(); i < 3; ++i) {
            EXPECT_EQ(rows[i].threshold, fallback.threshold);
            EXPECT_EQ(rows[i].ratio, fallback.ratio);
            EXPECT_EQ(rows[i].attack, fallback.attack);
            EXPECT_EQ(rows[i].release, fallback.release);
        }
    }
}

// The width is 2.5 per dB of reduction, capped at 60 (30 dB gives 60). The gradient is chosen by
// the raw value: below 4 dB green at 0.8 opacity, so 3.99 stays green though it reads -4.0; from 4
// to below 10, accent to boostAmber; from 10, boostAmber to red. The sign of the input is ignored,
// so -5 gives 12.5 and "-5.0 dB".
TEST(CompressorReadouts, GainReductionBarsAndGradients) {
    struct Case {
        std::vector<float> reductions;
        int band;
        GainReductionCell expected;
    };
    const Case cases[] = {
        {{3.99f, 0, 0}, 0, {60 * 3.99f / 24.0, "green", "green", 0.8, "-4.0 dB"}},
        {{0, 4, 0}, 1, {10, "accent", "boostAmber", 1, "-4.0 dB"}},
        {{0, 0, -5}, 2, {12.5, "accent", "boostAmber", 1, "-5.0 dB"}},
        {{9.99f}, 0, {60 * 9.99f / 24.0, "accent", "boostAmber", 1, "-10.0 dB"}},
        {{10}, 0, {25, "boostAmber", "red", 1, "-10.0 dB"}},
        {{30}, 0, {60, "boostAmber", "red", 1, "-30.0 dB"}},
        {{3.24f}, 0, {60 * 3.24f / 24.0, "green", "green", 0.8, "-3.2 dB"}},
        // A missing value reads as no reduction, its minus sign kept.
        {{1, 2}, 2, {0, "green", "green", 0.8, "-0.0 dB"}},
        {{}, 0, {0, "green", "green", 0.8, "-0.0 dB"}},
        // Not a number: no bar, the last gradient.
        {{std::numeric_limits<float>::quiet_NaN()}, 0, {0, "boostAmber", "red", 1, ""}},
    };
    for (const Case& c : cases) {
        const GainReductionCell cell = gainReductionCell(c.reductions, c.band);
        EXPECT_NEAR(cell.width, c.expected.width, 1e-6) << c.expected.text.toStdString();
        EXPECT_EQ(cell.leading, c.expected.leading) << c.expected.text.toStdString();
        EXPECT_EQ(cell.trailing, c.expected.trailing) << c.expected.text.toStdString();
        EXPECT_EQ(cell.trailingOpacity, c.expected.trailingOpacity) << c.expected.text.toStdString();
        // An empty expected text leaves the label unchecked, as for the not-a-number case.
        if (!c.expected.text.isEmpty()) {
            EXPECT_EQ(cell.text, c.expected.text);
        }
    }
}

// The fixed columns are 65 + 50 + 55 + 55 + 118 = 343 wide, each placed after the one before, and
// the band column takes the rest: at 600 it is 257 wide and the reduction starts at 482.
TEST(CompressorReadouts, TableOnOneLineWhereEverythingFits) {
    // 130 for the band's title and 343 for the fixed columns: 473 is the narrowest single line.
    for (double width : {473.0, 600.0}) {
        const auto columns = gainReductionColumns(width, 130);
        const double band = width - 343;
        const std::array<TableColumn, 6> expected{TableColumn{0, band, 0},        TableColumn{band, 65, 0},
                                                  TableColumn{band + 65, 50, 0},  TableColumn{band + 115, 55, 0},
                                                  TableColumn{band + 170, 55, 0}, TableColumn{band + 225, 118, 0}};
        EXPECT_EQ(columns, expected) << width;
    }
}

TEST(CompressorReadouts, NarrowTableKeepsBandAndReductionOnTheFirstLine) {
    // The narrowest detail pane leaves a row about 280 wide; a wide one just short of a line.
    for (double width : {279.0, 472.0}) {
        const auto columns = gainReductionColumns(width, 130);
        EXPECT_EQ(columns[0], (TableColumn{0, width - 118, 0})) << width;
        EXPECT_EQ(columns[5], (TableColumn{width - 118, 118, 0})) << width;
        // The four settings under them, side by side, ending at the trailing edge.
        EXPECT_EQ(columns[1], (TableColumn{width - 225, 65, 1})) << width;
        EXPECT_EQ(columns[2], (TableColumn{width - 160, 50, 1})) << width;
        EXPECT_EQ(columns[3], (TableColumn{width - 110, 55, 1})) << width;
        EXPECT_EQ(columns[4], (TableColumn{width - 55, 55, 1})) << width;
        EXPECT_GE(columns[0].width, 130) << "the band's title whole at " << width;
    }
}

// dB texts carry a sign even at zero and no space. Halves round to even (6.5 gives +6, 7.5 gives
// +8), and ratio 3.5 reads 4:1.
TEST(CompressorReadouts, EditorTexts) {
    struct Case {
        float value;
        const char* unit;
        const char* text;
    };
    const Case cases[] = {
        {6.5f, "dB", "+6dB"}, {7.5f, "dB", "+8dB"}, {0, "dB", "+0dB"}, {-20, "dB", "-20dB"},
        {0.1f, "ms", "0ms"},  {10, "ms", "10ms"},   {4, ":1", "4:1"},  {3.5f, ":1", "4:1"},
    };
    for (const Case& c : cases) EXPECT_EQ(bandEditorText(c.value, c.unit), c.text) << c.value << c.unit;
}

TEST(CompressorReadouts, WriteChangesOneFieldAndKeepsTheRest) {
    const CompressorPreset broadcast = CompressorPreset::broadcast();
    struct Case {
        const char* name;
        float CompressorBandSettings::*field;
    };
    const Case cases[] = {
        {"Threshold", &CompressorBandSettings::threshold}, {"Ratio", &CompressorBandSettings::ratio},
        {"Makeup", &CompressorBandSettings::makeupGain},   {"Attack", &CompressorBandSettings::attackMs},
        {"Release", &CompressorBandSettings::releaseMs},
    };
    // Each case builds its expectation by setting only that member of band 1 through the pointer
    // to member, so any other change to the preset fails the comparison. An unknown name leaves
    // the preset unchanged.
    for (const Case& c : cases) {
        const CompressorPreset written = withParam(broadcast, 1, c.name, 6.5f);
        CompressorPreset expected = broadcast;
        expected.bands[1].*c.field = 6.5f;
        EXPECT_EQ(written, expected) << c.name;
    }
    EXPECT_EQ(withParam(broadcast, 0, "Lookahead", 3), broadcast);
}

// Writing pads a short preset with fallbackBand up to three bands and trims a longer one to three.
// A band index past the end (5) still gives three bands.
TEST(CompressorReadouts, WriteBringsThePresetToThreeBands) {
    const CompressorPreset written = withParam(oneBand(-30, 2, 1, 50), 2, "Ratio", 8);
    ASSERT_EQ(written.bands.size(), 3u);
    EXPECT_EQ(written.bands[0], oneBand(-30, 2, 1, 50).bands[0]);
    EXPECT_EQ(written.bands[1], fallbackBand());
    CompressorBandSettings high = fallbackBand();
    high.ratio = 8;
    EXPECT_EQ(written.bands[2], high);

    CompressorPreset four = CompressorPreset::music();
    four.bands.push_back(fallbackBand());
    const CompressorPreset trimmed = withParam(four, 0, "Attack", 2);
    ASSERT_EQ(trimmed.bands.size(), 3u);
    EXPECT_EQ(trimmed.bands[0].attackMs, 2);
    EXPECT_EQ(trimmed.bands[1], CompressorPreset::music().bands[1]);
    EXPECT_EQ(withParam(CompressorPreset{}, 5, "Ratio", 3).bands.size(), 3u);
}

}  // namespace
}  // namespace tessaphone::app::panels
