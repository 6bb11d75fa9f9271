#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

#include "dsp/CompressorPreset.h"

namespace tessaphone::control {

// A compressor preset as QML holds it: {"bands": [{threshold, ratio, attackMs, releaseMs,
// makeupGain, lookaheadMs, detectionMode ("rms"/"peak"), autoMakeup}, ...]}; absent when the map
// does not decode.
std::optional<dsp::CompressorPreset> compressorFromVariant(const QVariantMap& map);
QVariantMap compressorToVariant(const dsp::CompressorPreset& preset);
// The first named compressor preset ("Off" first) equal to `preset` in every field, else "Custom".
QString compressorPresetName(const dsp::CompressorPreset& preset);

}  // namespace tessaphone::control
