/*
 * Builds the console's per-channel summaries from a ChannelSettings value: the strip preset lines,
 * the seven-row signal chain, the footer's signal flow and the output-device rows. Each function
 * maps settings to text and theme tones with no state. The on/off tests come from ChannelSettings
 * (eqOn, compressorOn, widthOn, crossfeedOn), so the chain, the flow and the strip agree on when a
 * stage is active. Preset names come from the EQ preset and from control::compressorPresetName.
 */
#include "ChannelSummary.h"

#include "control/CompressorVariant.h"
#include "ui/Format.h"

namespace tessaphone::app::summary {

namespace {

const QString kSystemDefault = QStringLiteral("System Default");

FlowElement arrow() { return {QStringLiteral("→"), QStringLiteral("secondary"), 0.7, false}; }

// An inactive chip keeps its text but drops its colour and weight (secondary at 0.2, regular). An
// active chip takes the given tone at 0.7 in semibold.
FlowElement chip(const QString& text, bool on, const QString& tone) {
    if (on) return {text, tone, 0.7, true};
    return {text, QStringLiteral("secondary"), 0.2, false};
}

}  // namespace

std::optional<QString> eqPresetLine(const dsp::EQPreset& eq) {
    // A flat EQ gives no line at all rather than an empty string.
    if (eq.isFlat()) return std::nullopt;
    if (auto name = eq.matchedPresetName()) return QString::fromStdString(*name);
    return QStringLiteral("Custom EQ");
}

std::optional<QString> compressorPresetLine(const dsp::CompressorPreset& preset) {
    if (preset.isOff()) return std::nullopt;
    return control::compressorPresetName(preset);
}

QString inputFormat(std::optional<double> sampleRate, std::optional<int> channelCount) {
    // A missing, zero, negative or NaN rate, or fewer than one channel, falls back to the fixed
    // text. The negated comparison is what catches NaN.
    if (!sampleRate || !channelCount || !(*sampleRate > 0) || *channelCount < 1) return QStringLiteral("48 kHz Stereo");
    // %g drops trailing zeros, so 48000 reads "48 kHz" and 44100 reads "44.1 kHz".
    const QString rate = Format::printf(QStringLiteral("%g"), *sampleRate / 1000.0) + QStringLiteral(" kHz");
    QString layout;
    if (*channelCount == 1) layout = QStringLiteral("Mono");
    else if (*channelCount == 2) layout = QStringLiteral("Stereo");
    else layout = Format::printf(QStringLiteral("%lld Channels"), *channelCount);
    return rate + QStringLiteral(" ") + layout;
}

std::vector<ChainStage> signalChain(const ChannelSettings& c) {
    std::vector<ChainStage> stages;
    stages.push_back(
        {QStringLiteral("Input"), QStringLiteral("systemBlue"), true, inputFormat(c.sampleRate, c.channelCount)});
    // The threshold is shown only while the gate is on. With the default of -60, it reads
    // "Threshold: -60 dB".
    stages.push_back({QStringLiteral("Noise Gate"), QStringLiteral("systemGreen"), c.gateEnabled,
                      c.gateEnabled ? QStringLiteral("Threshold: ") +
                                          Format::printf(QStringLiteral("%lld"), c.gateThreshold) + QStringLiteral(" dB")
                                    : QStringLiteral("Bypassed")});
    // An active EQ with no matching preset reads "Custom" here, while the strip line says "Custom
    // EQ".
    QString eqDetail = QStringLiteral("Flat (off)");
    if (c.eqOn()) {
        const auto name = c.eq.matchedPresetName();
        eqDetail = name ? QString::fromStdString(*name) : QStringLiteral("Custom");
    }
    stages.push_back({QStringLiteral("EQ"), QStringLiteral("accent"), c.eqOn(), eqDetail});
    stages.push_back({QStringLiteral("Compressor"), QStringLiteral("systemOrange"), c.compressorOn(),
                      c.compressorOn() ? control::compressorPresetName(c.compressor) : QStringLiteral("Off")});
    // Pan counts as active only beyond 0.05 in magnitude, the same bound under which its text
    // reads "Center".
    stages.push_back({QStringLiteral("Pan"), QStringLiteral("systemCyan"), std::fabs(c.balance) > 0.05f,
                      readouts::pan(c.balance, QString())});
    stages.push_back({QStringLiteral("Volume"), QStringLiteral("primary"), true, Format::gain(c.volume)});
    stages.push_back({QStringLiteral("Output"), QStringLiteral("systemPurple"), true,
                      c.routedDevice ? c.routedDevice->name : kSystemDefault});
    return stages;
}

std::vector<FlowElement> signalFlow(const ChannelSettings& c) {
    std::vector<FlowElement> flow;
    flow.push_back({QStringLiteral("Signal Flow:"), QStringLiteral("secondary"), 0.65, true});
    flow.push_back({QStringLiteral("In"), QStringLiteral("secondary"), 0.7, true});
    flow.push_back(arrow());
    // Optional stages appear only when on, each bringing its own arrow. Normalization goes before
    // the gate; limiter, width and crossfeed go after the compressor. For example, with only the
    // limiter on, the flow is Signal Flow:, In → Gate → EQ → Comp → Lim → Out, with Gate, EQ and
    // Comp dimmed.
    if (c.normalizationEnabled) {
        flow.push_back(chip(QStringLiteral("Norm"), true, QStringLiteral("systemGreen")));
        flow.push_back(arrow());
    }
    flow.push_back(chip(QStringLiteral("Gate"), c.gateEnabled, QStringLiteral("systemGreen")));
    flow.push_back(arrow());
    flow.push_back(chip(QStringLiteral("EQ"), c.eqOn(), QStringLiteral("accent")));
    flow.push_back(arrow());
    flow.push_back(chip(QStringLiteral("Comp"), c.compressorOn(), QStringLiteral("systemOrange")));
    if (c.limiterEnabled) {
        flow.push_back(arrow());
        flow.push_back(chip(QStringLiteral("Lim"), true, QStringLiteral("systemRed")));
    }
    if (c.widthOn()) {
        flow.push_back(arrow());
        flow.push_back(chip(QStringLiteral("Wide"), true, QStringLiteral("systemCyan")));
    }
    if (c.crossfeedOn()) {
        flow.push_back(arrow());
        flow.push_back(chip(QStringLiteral("XFed"), true, QStringLiteral("systemPink")));
    }
    flow.push_back(arrow());
    flow.push_back({QStringLiteral("Out"), QStringLiteral("secondary"), 0.7, true});
    return flow;
}

DeviceRows deviceRows(const ChannelSettings& c) {
    // Routing reads "Custom" only when the routed device is in the list. A channel routed to a
    // device not in the list is reported as following the default.
    if (c.routedDevice) {
        return {c.routedDevice->name, c.routedDevice->manufacturer, QStringLiteral("Custom"),
                c.routedDevice->isDefault ? QStringLiteral("Yes") : QStringLiteral("No")};
    }
    // Following the system default: the sound plays on the default output, so that is the device.
    if (c.defaultDevice) {
        return {c.defaultDevice->name, c.defaultDevice->manufacturer, QStringLiteral("Default"), QStringLiteral("Yes")};
    }
    // With no known default either, the device reads "System Default" and the manufacturer is
    // empty.
    return {kSystemDefault, QString(), QStringLiteral("Default"), QStringLiteral("Yes")};
}

}  // namespace tessaphone::app::summary
