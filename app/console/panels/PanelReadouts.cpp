/*
 * Formats the cards' single values as text, with a tone name and opacity where the card colours
 * them. It also converts QML lists of numbers to float vectors.
 */
#include "PanelReadouts.h"

#include "dsp/EQPreset.h"
#include "ui/Format.h"

#include <cmath>

namespace tessaphone::app::panels {

Readout bandGain(float gain) {
    const QString text = Format::printf(QStringLiteral("%+.0f dB"), gain);
    // Anything under 0.5 dB either way is dimmed, so 0.4 shows secondary while 0.5 is already
    // accent.
    if (std::abs(gain) < 0.5f) return {text, QStringLiteral("secondary"), 0.2};
    if (gain > 0) return {text, QStringLiteral("accent"), 0.75};
    return {text, QStringLiteral("systemBlue"), 0.6};
}

QString gateThreshold(float threshold) { return Format::printf(QStringLiteral("%.0f dB"), threshold); }

QString stereoWidth(float width) {
    if (width < 0.05f) return QStringLiteral("Mono");
    return Format::printf(QStringLiteral("%.0f"), width * 100.0f) + QStringLiteral("%");
}

QString crossfeed(float amount) {
    // The negated test also reads a NaN amount as Off.
    if (!(amount >= 0.01f)) return QStringLiteral("Off");
    return Format::printf(QStringLiteral("%.0f"), amount * 100.0f) + QStringLiteral("%");
}

Readout normalizationGain(float gain) {
    const QString text = Format::printf(QStringLiteral("%+.1f dB"), gain);
    if (std::abs(gain) < 0.5f) return {text, QStringLiteral("systemGreen"), 0.7};
    return {text, QStringLiteral("systemOrange"), 0.7};
}

QString eqPresetLabel(const std::vector<float>& gains) {
    const dsp::EQPreset preset(gains);
    if (auto name = preset.matchedPresetName()) return QString::fromStdString(*name);
    return preset.isFlat() ? QStringLiteral("Flat") : QStringLiteral("Custom");
}

// With two profiles stored, the new one is named "Profile 3".
QString defaultProfileName(int storedCount) { return QStringLiteral("Profile ") + QString::number(storedCount + 1); }

std::vector<float> floatsOf(const QVariant& list) {
    std::vector<float> values;
    // A value that is no list gives an empty vector, and entries that are no number become 0.
    for (const QVariant& value : list.toList()) values.push_back(value.toFloat());
    return values;
}

}  // namespace tessaphone::app::panels
