#pragma once

#include "dsp/CompressorPreset.h"

#include <QString>

#include <array>
#include <vector>

namespace tessaphone::app::panels {

// What the card shows and edits for a band the stored preset does not hold.
const dsp::CompressorBandSettings& fallbackBand();

// The preset with exactly three bands: missing ones from the fallback band, extra ones dropped.
dsp::CompressorPreset threeBands(dsp::CompressorPreset preset);

// One row of the gain-reduction table.
struct CompressorRow {
    QString band;
    QString threshold;
    QString ratio;
    QString attack;
    QString release;
    friend bool operator==(const CompressorRow&, const CompressorRow&) = default;
};
std::array<CompressorRow, 3> compressorRows(const dsp::CompressorPreset& preset);

// The gain-reduction bar of one band (60 wide; 24 dB fills it) and its read-out; the gradient's
// colours are palette fields ("green", "accent", "boostAmber", "red") with an opacity.
struct GainReductionCell {
    double width = 0;
    QString leading;
    QString trailing;
    double trailingOpacity = 1;
    QString text;
    friend bool operator==(const GainReductionCell&, const GainReductionCell&) = default;
};
inline constexpr double kGainReductionBarWidth = 60;
GainReductionCell gainReductionCell(const std::vector<float>& reductions, int band);

// Where the table puts its six columns (band, threshold, ratio, attack, release, gain reduction)
// inside a row `width` wide (its padding left out), the band's title needing `bandWidth`: on one
// line, each fixed column at its own width, where all of them fit beside the whole title; else
// on two, so that the band and its gain reduction stay in view side by side on the first and
// the four settings go under them at the trailing edge. The band column takes the rest of its line.
struct TableColumn {
    double x = 0;
    double width = 0;
    int line = 0;
    friend bool operator==(const TableColumn&, const TableColumn&) = default;
};
inline constexpr std::array<double, 5> kTableColumnWidths{65, 50, 55, 55, 118};
std::array<TableColumn, 6> gainReductionColumns(double width, double bandWidth);

// The value of an editor row: "4:1", "10ms", "-20dB", "+6dB".
QString bandEditorText(float value, const QString& unit);

// One field of one band set to `value` in the three-band form of `preset`: "Threshold", "Ratio",
// "Makeup", "Attack" or "Release"; any other name changes no field.
dsp::CompressorPreset withParam(const dsp::CompressorPreset& preset, int band, const QString& name, float value);

}  // namespace tessaphone::app::panels
