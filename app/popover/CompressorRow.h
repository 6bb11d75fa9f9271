#pragma once

#include <optional>
#include <span>

#include "RowTint.h"
#include "dsp/CompressorPreset.h"

namespace tessaphone::app {

// Rules of the row's compressor section.

// The row shows bands 0, 1, 2 only where the preset has them: a stored preset may carry fewer.
int compressorBandsShown(const dsp::CompressorPreset& preset);

// A band's gain reduction in dB for its meter bar: its entry when present, else 0; a value that is
// not finite counts as 0; capped at 24.
float gainReductionFor(std::span<const float> reductions, int band);

// Share of the bar's width the reduction fills, 0 ... 1 (24 dB fills it).
double gainReductionFraction(float reduction);

// Red above 12 dB, amber above 6 dB, else the compressor's purple.
RowTint gainReductionTint(float reduction);

enum class CompressorField { threshold, ratio, makeupGain };

// The preset with that one field of that band set to `value`, everything else carried over; none
// when the preset has no such band.
std::optional<dsp::CompressorPreset> withCompressorField(const dsp::CompressorPreset& preset, int band,
                                                         CompressorField field, float value);

}  // namespace tessaphone::app
