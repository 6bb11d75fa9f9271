/*
 * Pure helpers for the row's compressor section: how many bands to show, a band's meter value, the
 * bar's fill share and colour, and a single-field edit that returns a new preset.
 * withCompressorField checks the band against compressorBandsShown, so an edit can only reach a
 * band the row shows.
 */
#include "CompressorRow.h"

#include <algorithm>
#include <cmath>

namespace tessaphone::app {

namespace {
constexpr float kFullReduction = 24;
constexpr int kShownBands = 3;
}  // namespace

int compressorBandsShown(const dsp::CompressorPreset& preset) {
    // The result is between 0 and 3.
    return static_cast<int>(std::min<std::size_t>(preset.bands.size(), kShownBands));
}

float gainReductionFor(std::span<const float> reductions, int band) {
    if (band < 0 || static_cast<std::size_t>(band) >= reductions.size()) return 0;
    const float reduction = reductions[static_cast<std::size_t>(band)];
    if (!std::isfinite(reduction)) return 0;
    return std::min(reduction, kFullReduction);
}

double gainReductionFraction(float reduction) {
    if (!std::isfinite(reduction)) return 0;
    // For example, 12 dB gives 0.5; a negative reduction clamps to 0, and anything at or above 24
    // gives 1.
    return std::clamp(static_cast<double>(reduction) / kFullReduction, 0.0, 1.0);
}

RowTint gainReductionTint(float reduction) {
    // The comparisons are strict: exactly 12 dB is amber and exactly 6 dB is purple.
    if (reduction > 12) return RowTint::red;
    if (reduction > 6) return RowTint::boostAmber;
    return RowTint::purple;
}

std::optional<dsp::CompressorPreset> withCompressorField(const dsp::CompressorPreset& preset, int band,
                                                         CompressorField field, float value) {
    if (band < 0 || band >= compressorBandsShown(preset)) return std::nullopt;
    // The edit is made on a copy, so the caller's preset is left as it was. The index is valid
    // because the band is below bands.size().
    dsp::CompressorPreset copy = preset;
    auto& settings = copy.bands[static_cast<std::size_t>(band)];
    switch (field) {
    case CompressorField::threshold: settings.threshold = value; break;
    case CompressorField::ratio: settings.ratio = value; break;
    case CompressorField::makeupGain: settings.makeupGain = value; break;
    }
    return copy;
}

}  // namespace tessaphone::app
