/*
 * Adapts the panels and eqcurve helpers for QML: each invokable turns QML values (maps, variants,
 * URLs) into the helpers' C++ types, calls one helper, and turns the result back into maps, lists,
 * strings or null variants. Compressor presets pass through compressorFromVariant, and a map that
 * does not decode is handled as the Off preset, so the preset-returning methods still hand QML a
 * preset map. Curve axes are rebuilt from a map on every call. The object keeps no state, so its
 * methods may be called in any order.
 */
#include "PanelText.h"

#include "CompressorReadouts.h"
#include "EQCurve.h"
#include "PanelReadouts.h"
#include "RecordingReadouts.h"

#include "control/CompressorVariant.h"
#include "platform/Log.h"

#include <QDir>

namespace tessaphone::app {

namespace {

// Copies the three readout fields into the map shape that every read-out method here returns.
QVariantMap toMap(const panels::Readout& readout) {
    return {{QStringLiteral("text"), readout.text},
            {QStringLiteral("tone"), readout.tone},
            {QStringLiteral("opacity"), readout.opacity}};
}

// Starts from a default-constructed Axes so that a key QML leaves out keeps its default through
// map.value's fallback; a key present with a non-numeric value converts to 0.0 instead.
eqcurve::Axes axesOf(const QVariantMap& map) {
    eqcurve::Axes axes;
    axes.minFreq = map.value(QStringLiteral("minFreq"), axes.minFreq).toDouble();
    axes.maxFreq = map.value(QStringLiteral("maxFreq"), axes.maxFreq).toDouble();
    axes.minDB = map.value(QStringLiteral("minDB"), axes.minDB).toDouble();
    axes.maxDB = map.value(QStringLiteral("maxDB"), axes.maxDB).toDouble();
    return axes;
}

}  // namespace

PanelText::PanelText(QObject* parent) : QObject(parent) {}

QVariantMap PanelText::bandGain(float gain) const { return toMap(panels::bandGain(gain)); }
QString PanelText::gateThreshold(float threshold) const { return panels::gateThreshold(threshold); }
QString PanelText::stereoWidth(float width) const { return panels::stereoWidth(width); }
QString PanelText::crossfeed(float amount) const { return panels::crossfeed(amount); }
QVariantMap PanelText::normalizationGain(float gain) const { return toMap(panels::normalizationGain(gain)); }
// floatsOf converts whatever array QML passes into floats before the label is chosen.
QString PanelText::eqPresetLabel(const QVariant& gains) const { return panels::eqPresetLabel(panels::floatsOf(gains)); }

double PanelText::curveX(double frequency, double width, const QVariantMap& axes) const {
    return eqcurve::xOf(frequency, width, axesOf(axes));
}

double PanelText::curveY(double gain, double height, const QVariantMap& axes) const {
    return eqcurve::yOf(gain, height, axesOf(axes));
}

// An empty optional becomes a JavaScript null, not an undefined invalid QVariant, so QML can
// compare the result with null.
QVariant PanelText::dragGain(double y, double height, const QVariantMap& axes) const {
    const auto gain = eqcurve::dragGain(y, height, axesOf(axes));
    return gain ? QVariant(*gain) : QVariant::fromValue(nullptr);
}

float PanelText::steppedGain(double gain, int steps) const { return eqcurve::steppedGain(gain, steps); }

// Same null convention as dragGain, for a gain settableGain rejects.
QVariant PanelText::settableGain(double gain) const {
    const auto settable = eqcurve::settableGain(gain);
    return settable ? QVariant(*settable) : QVariant::fromValue(nullptr);
}

bool PanelText::handleNeutral(float gain) const { return eqcurve::handleNeutral(gain); }

// Copies the fixed kGridLevels array into a fresh list that QML can iterate, on each call.
QVariantList PanelText::gridLevels() const {
    QVariantList levels;
    for (int level : eqcurve::kGridLevels) levels.append(level);
    return levels;
}

QString PanelText::levelLabel(int level) const { return eqcurve::levelLabel(level); }

// A map that fails to decode counts as off, the same as an explicit off preset.
bool PanelText::compressorOff(const QVariantMap& preset) const {
    const auto decoded = control::compressorFromVariant(preset);
    return !decoded || decoded->isOff();
}

// Falls back to CompressorPreset::off() when the map does not decode, then re-encodes, so QML gets
// a preset map back instead of null.
QVariantMap PanelText::threeBands(const QVariantMap& preset) const {
    const auto decoded = control::compressorFromVariant(preset);
    return control::compressorToVariant(panels::threeBands(decoded.value_or(dsp::CompressorPreset::off())));
}

// Filters on the entry's isOff flag alone, without decoding the preset inside; an entry that is
// not a map, or has no isOff, reads false and is kept.
QVariantList PanelText::compressingPresets(const QVariantList& presets) const {
    QVariantList compressing;
    for (const QVariant& entry : presets)
        if (!entry.toMap().value(QStringLiteral("isOff")).toBool()) compressing.append(entry);
    return compressing;
}

// Decodes the controller's preset (Off on failure), applies the single change through
// panels::withParam, and re-encodes the whole preset so it can be written back as is.
QVariantMap PanelText::withParam(const QVariantMap& preset, int band, const QString& name, float value) const {
    const auto decoded = control::compressorFromVariant(preset);
    return control::compressorToVariant(
        panels::withParam(decoded.value_or(dsp::CompressorPreset::off()), band, name, value));
}

QVariantList PanelText::compressorRows(const QVariantMap& preset) const {
    const auto decoded = control::compressorFromVariant(preset);
    QVariantList rows;
    // One map per row, in the order panels::compressorRows yields them.
    for (const panels::CompressorRow& row : panels::compressorRows(decoded.value_or(dsp::CompressorPreset::off())))
        rows.append(QVariantMap{{QStringLiteral("band"), row.band},
                                {QStringLiteral("threshold"), row.threshold},
                                {QStringLiteral("ratio"), row.ratio},
                                {QStringLiteral("attack"), row.attack},
                                {QStringLiteral("release"), row.release}});
    return rows;
}

// `reductions` may be any QML array; floatsOf converts it before the cell for `band` is computed.
QVariantMap PanelText::gainReductionCell(const QVariant& reductions, int band) const {
    const panels::GainReductionCell cell = panels::gainReductionCell(panels::floatsOf(reductions), band);
    return {{QStringLiteral("width"), cell.width},
            {QStringLiteral("leading"), cell.leading},
            {QStringLiteral("trailing"), cell.trailing},
            {QStringLiteral("trailingOpacity"), cell.trailingOpacity},
            {QStringLiteral("text"), cell.text}};
}

// Columns keep the order gainReductionColumns yields, each flattened to the three keys QML reads.
QVariantList PanelText::gainReductionColumns(double width, double bandWidth) const {
    QVariantList columns;
    for (const panels::TableColumn& column : panels::gainReductionColumns(width, bandWidth))
        columns.append(QVariantMap{{QStringLiteral("x"), column.x},
                                   {QStringLiteral("width"), column.width},
                                   {QStringLiteral("line"), column.line}});
    return columns;
}

QString PanelText::bandEditorText(float value, const QString& unit) const { return panels::bandEditorText(value, unit); }

QString PanelText::recordingDuration(double seconds) const { return panels::recordingDuration(seconds); }
QString PanelText::recordingSize(double seconds, const QString& format) const {
    return panels::recordingSize(seconds, format);
}
QString PanelText::signalText(const QString& mode) const { return panels::signalText(mode); }
QString PanelText::bitDepthText(const QString& format) const { return panels::bitDepthText(format); }

// A QML null or undefined leaves the optional empty, which sampleRateText answers with its
// default; a non-numeric value converts to 0 and also falls to the default, as 0 fails both of its
// range checks.
QString PanelText::sampleRateText(const QVariant& sampleRate, const QVariant& channelCount) const {
    std::optional<double> rate;
    std::optional<int> channels;
    if (sampleRate.isValid() && !sampleRate.isNull()) rate = sampleRate.toDouble();
    if (channelCount.isValid() && !channelCount.isNull()) channels = channelCount.toInt();
    return panels::sampleRateText(rate, channels);
}

// A local file URL is compared as a filesystem path against the home folder; any other URL is
// passed in its full string form.
QString PanelText::folderText(const QUrl& folder) const {
    return panels::folderText(folder.isLocalFile() ? folder.toLocalFile() : folder.toString(), QDir::homePath());
}

// The last segment of the URL's path, empty when the path ends in a slash.
QString PanelText::fileName(const QUrl& file) const { return file.fileName(); }

QString PanelText::defaultProfileName(int storedCount) const { return panels::defaultProfileName(storedCount); }

}  // namespace tessaphone::app
