/*
 * Exposes the readout, summary and layout functions to QML as const methods on one object,
 * converting between QVariant values and the plain C++ types those functions take. Readouts come
 * back as maps with text, tone and opacity, and the chain and flow come back as lists of such
 * maps. A channel's settings arrive as one QVariantMap, which channelOf turns into
 * ChannelSettings. Any key that is missing or null keeps the struct's default. No state is kept
 * between calls.
 */
#include "ConsoleText.h"

#include "ChannelReadouts.h"
#include "ChannelSummary.h"
#include "ConsoleLayout.h"

#include "control/CompressorVariant.h"
#include "platform/Log.h"

namespace tessaphone::app {

namespace {

QVariantMap toMap(const Readout& readout) {
    return {{QStringLiteral("text"), readout.text},
            {QStringLiteral("tone"), readout.tone},
            {QStringLiteral("opacity"), readout.opacity}};
}

// Each list entry becomes a float gain; a value that does not convert to a list gives no gains.
dsp::EQPreset eqOf(const QVariant& gains) {
    std::vector<float> values;
    for (const QVariant& gain : gains.toList()) values.push_back(gain.toFloat());
    return dsp::EQPreset(std::move(values));
}

dsp::CompressorPreset compressorOf(const QVariant& compressor) {
    // A missing compressor, or a map that compressorFromVariant turns down, counts as off.
    if (compressor.isNull() || !compressor.isValid()) return dsp::CompressorPreset::off();
    return control::compressorFromVariant(compressor.toMap()).value_or(dsp::CompressorPreset::off());
}

std::optional<DeviceFacts> deviceOf(const QVariant& value) {
    // A missing device gives nullopt. A map that lacks some keys still gives a device, with empty
    // strings and isDefault false.
    if (value.isNull() || !value.isValid()) return std::nullopt;
    const QVariantMap map = value.toMap();
    return DeviceFacts{map.value(QStringLiteral("name")).toString(), map.value(QStringLiteral("manufacturer")).toString(),
                       map.value(QStringLiteral("isDefault")).toBool()};
}

template <typename T>
T valueOr(const QVariantMap& map, const char* key, T fallback) {
    const QVariant value = map.value(QString::fromLatin1(key));
    // Missing and null keys both take the fallback, so a QML null does not become 0 or false.
    if (value.isNull() || !value.isValid()) return fallback;
    return value.value<T>();
}

ChannelSettings channelOf(const QVariantMap& map) {
    ChannelSettings c;
    c.volume = valueOr(map, "volume", 1.0f);
    c.balance = valueOr(map, "balance", 0.0f);
    c.gateEnabled = valueOr(map, "noiseGateEnabled", false);
    c.gateThreshold = valueOr(map, "noiseGateThreshold", -60.0f);
    c.eq = eqOf(map.value(QStringLiteral("eqGains")));
    c.compressor = compressorOf(map.value(QStringLiteral("compressor")));
    c.limiterEnabled = valueOr(map, "limiterEnabled", false);
    c.normalizationEnabled = valueOr(map, "normalizationEnabled", false);
    c.stereoWidth = valueOr(map, "stereoWidth", 1.0f);
    c.crossfeedAmount = valueOr(map, "crossfeedAmount", 0.0f);
    c.routedDevice = deviceOf(map.value(QStringLiteral("routed")));
    c.defaultDevice = deviceOf(map.value(QStringLiteral("systemDefault")));
    // Rate and channel count stay unset when absent, so inputFormat shows its fixed fallback.
    const QVariant rate = map.value(QStringLiteral("sampleRate"));
    if (rate.isValid() && !rate.isNull()) c.sampleRate = rate.toDouble();
    const QVariant channels = map.value(QStringLiteral("channelCount"));
    if (channels.isValid() && !channels.isNull()) c.channelCount = channels.toInt();
    return c;
}

}  // namespace

ConsoleText::ConsoleText(QObject* parent) : QObject(parent) {}

double ConsoleText::stripsPaneWidth(double width, int count) const { return app::stripsPaneWidth(width, count); }

QVariant ConsoleText::loudestTappedPID(control::AppListModel* channels) const {
    // No model returns an invalid QVariant, while an empty model returns one holding nullptr.
    if (!channels) return {};
    std::vector<float> levels;
    // Levels are collected in row order, so the index that loudestChannel returns is also a row
    // for pidAt.
    for (int row = 0; row < channels->rowCount(); ++row)
        levels.push_back(channels->data(channels->index(row), control::AppListModel::peakRole).toFloat());
    const auto best = loudestChannel(levels);
    if (!best) return QVariant::fromValue(nullptr);
    return channels->pidAt(*best);
}

QVariantMap ConsoleText::stripVolume(float volume) const { return toMap(readouts::stripVolume(volume)); }
bool ConsoleText::volumeBoosted(float volume) const { return readouts::volumeBoosted(volume); }
// The strip joins side and amount with a space, as in "L 25".
QString ConsoleText::stripPan(float balance) const { return readouts::pan(balance, QStringLiteral(" ")); }
bool ConsoleText::panLeftLit(float balance) const { return readouts::panLeftLit(balance); }
bool ConsoleText::panRightLit(float balance) const { return readouts::panRightLit(balance); }
QString ConsoleText::headerVolume(float volume) const { return readouts::headerVolume(volume); }
QString ConsoleText::headerPan(float balance) const { return readouts::headerPan(balance); }
QString ConsoleText::masterLevel(float volume) const { return readouts::masterLevel(volume); }
QVariantMap ConsoleText::cpuUsage(double cpuPercent) const { return toMap(readouts::cpuUsage(cpuPercent)); }
QVariantMap ConsoleText::cpuBar(double cpuPercent) const { return toMap(readouts::cpuBar(cpuPercent)); }
double ConsoleText::cpuBarWidth(double cpuPercent, double trackWidth) const {
    return readouts::cpuBarWidth(cpuPercent, trackWidth);
}
QString ConsoleText::memory(double memoryMB) const { return readouts::memory(memoryMB); }
QString ConsoleText::channelCount(int count) const { return readouts::channelCount(count); }
QString ConsoleText::recordingBadge(int count) const { return readouts::recordingBadge(count); }
QString ConsoleText::recordingChannels(int count) const { return readouts::recordingChannels(count); }

// These tests use the same conversions as channelOf, so they agree with the chain and flow built
// from the same values.
bool ConsoleText::eqOn(const QVariant& gains) const { return !eqOf(gains).isFlat(); }
bool ConsoleText::compressorOn(const QVariant& compressor) const { return !compressorOf(compressor).isOff(); }

QString ConsoleText::eqPresetLine(const QVariant& gains) const {
    // No line becomes an empty string for QML.
    return summary::eqPresetLine(eqOf(gains)).value_or(QString());
}

QString ConsoleText::compressorPresetLine(const QVariant& compressor) const {
    return summary::compressorPresetLine(compressorOf(compressor)).value_or(QString());
}

QVariantList ConsoleText::signalChain(const QVariantMap& channel) const {
    QVariantList rows;
    // The keys match ChainStage's fields, so QML reads each row by the same names.
    for (const ChainStage& stage : summary::signalChain(channelOf(channel))) {
        rows.append(QVariantMap{{QStringLiteral("name"), stage.name},
                                {QStringLiteral("tone"), stage.tone},
                                {QStringLiteral("active"), stage.active},
                                {QStringLiteral("detail"), stage.detail}});
    }
    return rows;
}

QVariantList ConsoleText::signalFlow(const QVariantMap& channel) const {
    QVariantList elements;
    for (const FlowElement& element : summary::signalFlow(channelOf(channel))) {
        elements.append(QVariantMap{{QStringLiteral("text"), element.text},
                                    {QStringLiteral("tone"), element.tone},
                                    {QStringLiteral("opacity"), element.opacity},
                                    {QStringLiteral("semibold"), element.semibold}});
    }
    return elements;
}

QVariantMap ConsoleText::deviceRows(const QVariantMap& channel) const {
    const DeviceRows rows = summary::deviceRows(channelOf(channel));
    // When the channel follows the default, routing is "Default" and isDefault is "Yes", even if
    // no default device is known.
    return {{QStringLiteral("device"), rows.device},
            {QStringLiteral("manufacturer"), rows.manufacturer},
            {QStringLiteral("routing"), rows.routing},
            {QStringLiteral("isDefault"), rows.isDefault}};
}

}  // namespace tessaphone::app
