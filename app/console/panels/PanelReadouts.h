#pragma once

#include <QString>
#include <QVariant>

#include <vector>

namespace tessaphone::app::panels {

// A read-out of a card: its text and colour (a tone name: "secondary", "accent", "systemBlue"
// …, and an opacity).
struct Readout {
    QString text;
    QString tone;
    double opacity = 1;
    friend bool operator==(const Readout&, const Readout&) = default;
};

// One equaliser band's gain: "+3 dB"; dim within 0.5 dB of zero, else accent (boost) or blue (cut).
Readout bandGain(float gain);
// The gate's threshold: "-60 dB" (the text rounds, the value keeps its fraction).
QString gateThreshold(float threshold);
// Stereo width: "Mono" below 0.05, else the percentage ("100%").
QString stereoWidth(float width);
// Crossfeed: "Off" below 0.01, else the percentage.
QString crossfeed(float amount);
// The normaliser's current correction: green within 0.5 dB of zero, else orange.
Readout normalizationGain(float gain);
// The equaliser's preset label: the named preset with exactly these gains, else "Flat" or "Custom".
QString eqPresetLabel(const std::vector<float>& gains);

// The name of a profile saved with an empty name, when `storedCount` profiles exist before it.
QString defaultProfileName(int storedCount);

std::vector<float> floatsOf(const QVariant& list);

}  // namespace tessaphone::app::panels
