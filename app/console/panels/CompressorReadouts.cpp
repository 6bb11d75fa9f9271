/*
 * Turns a compressor preset into the card's table rows, gain-reduction bars and editor text, and
 * applies one editor change back to a preset. When a preset has fewer than three bands, the
 * readers fill the missing ones with the fallback band through bandOf. withParam first brings the
 * preset to three bands with threeBands, so a preset of any length can be edited.
 */
#include "CompressorReadouts.h"

#include "ui/Format.h"

#include <algorithm>
#include <cmath>

namespace tessaphone::app::panels {

namespace {

constexpr std::size_t kBands = 3;

const char* const kBandTitles[kBands] = {"Low Band (<250 Hz)", "Mid Band (250 Hz \u2013 4 kHz)", "High Band (>4 kHz)"};

// Reads band `band`, or the shared fallback band when the index is past the end of the preset's
// list, so all three rows get values.
const dsp::CompressorBandSettings& bandOf(const dsp::CompressorPreset& preset, std::size_t band) {
    return band < preset.bands.size() ? preset.bands[band] : fallbackBand();
}

}  // namespace

const dsp::CompressorBandSettings& fallbackBand() {
    static const dsp::CompressorBandSettings band{-20, 4, 10, 100};
    return band;
}

dsp::CompressorPreset threeBands(dsp::CompressorPreset preset) {
    // Extra bands are dropped first, then the loop pads the list: two bands come back as those two
    // plus one fallback.
    preset.bands.resize(std::min(preset.bands.size(), kBands));
    while (preset.bands.size() < kBands) preset.bands.push_back(fallbackBand());
    return preset;
}

std::array<CompressorRow, 3> compressorRows(const dsp::CompressorPreset& preset) {
    std::array<CompressorRow, 3> rows;
    for (std::size_t i = 0; i < kBands; ++i) {
        const dsp::CompressorBandSettings& band = bandOf(preset, i);
        rows[i] = {QString::fromUtf8(kBandTitles[i]), Format::printf(QStringLiteral("%d dB"), band.threshold),
                   Format::printf(QStringLiteral("%.0f:1"), band.ratio),
                   Format::printf(QStringLiteral("%d ms"), band.attackMs),
                   Format::printf(QStringLiteral("%d ms"), band.releaseMs)};
    }
    return rows;
}

GainReductionCell gainReductionCell(const std::vector<float>& reductions, int band) {
    const float value =
        band >= 0 && static_cast<std::size_t>(band) < reductions.size() ? reductions[static_cast<std::size_t>(band)] : 0.0f;
    const float magnitude = std::abs(value);
    GainReductionCell cell;
    // 24 dB or more fills the 60-wide bar, and a 6 dB reduction gives 60 × 6 / 24 = 15. The sign
    // is dropped, so -6 and +6 draw alike.
    const double width = kGainReductionBarWidth * std::min(magnitude, 24.0f) / 24.0;
    // A NaN reduction stays NaN through std::min and draws no bar. Its colour comparisons all
    // fail, so it takes the last colour pair.
    cell.width = std::isnan(width) ? 0 : std::max(0.0, width);
    if (magnitude < 4.0f) {
        cell.leading = cell.trailing = QStringLiteral("green");
        cell.trailingOpacity = 0.8;
    } else if (magnitude < 10.0f) {
        cell.leading = QStringLiteral("accent");
        cell.trailing = QStringLiteral("boostAmber");
    } else {
        cell.leading = QStringLiteral("boostAmber");
        cell.trailing = QStringLiteral("red");
    }
    cell.text = Format::printf(QStringLiteral("%.1f dB"), -magnitude);
    return cell;
}

std::array<TableColumn, 6> gainReductionColumns(double width, double bandWidth) {
    double fixed = 0;
    for (double column : kTableColumnWidths) fixed += column;
    std::array<TableColumn, 6> columns;
    const double reduction = kTableColumnWidths[4];
    // The fixed columns add up to 343. With width 500 and a title needing 120, 500 ≥ 463, so
    // everything goes on one line: band 0–157, then threshold 157, ratio 222, attack 272, release
    // 327 and reduction 382, ending at 500.
    if (width >= bandWidth + fixed) {
        double x = width - fixed;
        columns[0] = {0, x, 0};
        for (std::size_t i = 0; i < kTableColumnWidths.size(); ++i) {
            columns[i + 1] = {x, kTableColumnWidths[i], 0};
            x += kTableColumnWidths[i];
        }
        return columns;
    }
    columns[0] = {0, std::max(0.0, width - reduction), 0};
    columns[5] = {width - reduction, reduction, 0};
    double x = width - (fixed - reduction);
    for (std::size_t i = 0; i + 1 < kTableColumnWidths.size(); ++i) {
        columns[i + 1] = {x, kTableColumnWidths[i], 1};
        x += kTableColumnWidths[i];
    }
    return columns;
}

QString bandEditorText(float value, const QString& unit) {
    if (unit == QLatin1String(":1")) return Format::printf(QStringLiteral("%.0f:1"), value);
    if (unit == QLatin1String("ms")) return Format::printf(QStringLiteral("%.0f"), value) + unit;
    return Format::printf(QStringLiteral("%+.0f"), value) + unit;
}

dsp::CompressorPreset withParam(const dsp::CompressorPreset& preset, int band, const QString& name, float value) {
    dsp::CompressorPreset result = threeBands(preset);
    if (band < 0 || static_cast<std::size_t>(band) >= kBands) return result;
    dsp::CompressorBandSettings& settings = result.bands[static_cast<std::size_t>(band)];
    if (name == QLatin1String("Threshold")) settings.threshold = value;
    else if (name == QLatin1String("Ratio")) settings.ratio = value;
    else if (name == QLatin1String("Makeup")) settings.makeupGain = value;
    else if (name == QLatin1String("Attack")) settings.attackMs = value;
    else if (name == QLatin1String("Release")) settings.releaseMs = value;
    return result;
}

}  // namespace tessaphone::app::panels
