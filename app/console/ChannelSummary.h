#pragma once

#include "ChannelReadouts.h"

#include "dsp/CompressorPreset.h"
#include "dsp/EQPreset.h"

#include <QString>

#include <cmath>
#include <optional>
#include <vector>

namespace tessaphone::app {

// An output device as the console shows it.
struct DeviceFacts {
    QString name;
    QString manufacturer;
    bool isDefault = false;
};

// What the console's summaries of one channel (strip badges, signal chain, signal flow, output
// device rows) are made of; defaults are those of a channel with no stored settings.
struct ChannelSettings {
    float volume = 1.0f;
    float balance = 0.0f;
    bool gateEnabled = false;
    float gateThreshold = -60.0f;
    dsp::EQPreset eq;
    dsp::CompressorPreset compressor = dsp::CompressorPreset::off();
    bool limiterEnabled = false;
    bool normalizationEnabled = false;
    float stereoWidth = 1.0f;
    float crossfeedAmount = 0.0f;
    // The device the channel is routed to, when that device is in the list.
    std::optional<DeviceFacts> routedDevice;
    // The system's default output, when known.
    std::optional<DeviceFacts> defaultDevice;
    // The tap's real format, when known.
    std::optional<double> sampleRate;
    std::optional<int> channelCount;

    bool eqOn() const { return !eq.isFlat(); }
    bool compressorOn() const { return !compressor.isOff(); }
    bool widthOn() const { return std::fabs(stereoWidth - 1.0f) > 0.01f; }
    bool crossfeedOn() const { return crossfeedAmount > 0.01f; }
};

// One row of the signal chain.
struct ChainStage {
    QString name;
    QString tone;
    bool active = false;
    QString detail;

    friend bool operator==(const ChainStage&, const ChainStage&) = default;
};

// One element of the footer's signal flow: a chip or an arrow ("→").
struct FlowElement {
    QString text;
    QString tone;
    double opacity = 1.0;
    bool semibold = false;

    friend bool operator==(const FlowElement&, const FlowElement&) = default;
};

// The output-device rows of the Channel Info card.
struct DeviceRows {
    QString device;
    QString manufacturer;
    QString routing;
    QString isDefault;

    friend bool operator==(const DeviceRows&, const DeviceRows&) = default;
};

namespace summary {

// The strip's preset lines: the equaliser's preset name ("Custom EQ" when none matches) while it
// is on, the compressor's while it is on.
std::optional<QString> eqPresetLine(const dsp::EQPreset& eq);
std::optional<QString> compressorPresetLine(const dsp::CompressorPreset& preset);
// "48 kHz Stereo" style, from the tap's format; "48 kHz Stereo" when it is not known.
QString inputFormat(std::optional<double> sampleRate, std::optional<int> channelCount);
// The seven stages: Input, Noise Gate, EQ, Compressor, Pan, Volume, Output.
std::vector<ChainStage> signalChain(const ChannelSettings& channel);
// "Signal Flow:", "In", the stages that act (gate, EQ and compressor always, dimmed when off),
// "Out", with arrows between.
std::vector<FlowElement> signalFlow(const ChannelSettings& channel);
// A routed channel shows its device; one that follows the system default shows the default
// output's name and maker.
DeviceRows deviceRows(const ChannelSettings& channel);

}  // namespace summary
}  // namespace tessaphone::app
