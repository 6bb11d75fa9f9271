#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// The channel cards' read-outs and the equaliser curve's geometry for QML (singleton
// PanelText); the logic lives in PanelReadouts and EQCurve. Read-outs come as {text, tone,
// opacity}, a tone for Theme.toneColor. Curve axes come as {minFreq, maxFreq, minDB, maxDB}.
class PanelText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit PanelText(QObject* parent = nullptr);

    Q_INVOKABLE QVariantMap bandGain(float gain) const;
    Q_INVOKABLE QString gateThreshold(float threshold) const;
    Q_INVOKABLE QString stereoWidth(float width) const;
    Q_INVOKABLE QString crossfeed(float amount) const;
    Q_INVOKABLE QVariantMap normalizationGain(float gain) const;
    Q_INVOKABLE QString eqPresetLabel(const QVariant& gains) const;

    Q_INVOKABLE double curveX(double frequency, double width, const QVariantMap& axes) const;
    Q_INVOKABLE double curveY(double gain, double height, const QVariantMap& axes) const;
    // The gain of a drag at `y`, or null while the area has no height.
    Q_INVOKABLE QVariant dragGain(double y, double height, const QVariantMap& axes) const;
    // A band handle's key step and a value a screen reader sets (null when it is no number).
    Q_INVOKABLE float steppedGain(double gain, int steps) const;
    Q_INVOKABLE QVariant settableGain(double gain) const;
    Q_INVOKABLE bool handleNeutral(float gain) const;
    Q_INVOKABLE QVariantList gridLevels() const;
    Q_INVOKABLE QString levelLabel(int level) const;

    // Compressor: the preset map brought to three bands (missing ones from the fallback band),
    // the table's three rows {band, threshold, ratio, attack, release}, one band's gain-reduction
    // cell {width, leading, trailing, trailingOpacity, text}, an editor's value text.
    Q_INVOKABLE bool compressorOff(const QVariantMap& preset) const;
    // The named presets ({name, preset, isOff}) that compress, in their order: all but Off.
    Q_INVOKABLE QVariantList compressingPresets(const QVariantList& presets) const;
    Q_INVOKABLE QVariantMap threeBands(const QVariantMap& preset) const;
    // What a band editor writes: `preset` (the controller's current one, not the one the editor
    // shows) brought to three bands, with that one field of that band changed.
    Q_INVOKABLE QVariantMap withParam(const QVariantMap& preset, int band, const QString& name, float value) const;
    Q_INVOKABLE QVariantList compressorRows(const QVariantMap& preset) const;
    Q_INVOKABLE QVariantMap gainReductionCell(const QVariant& reductions, int band) const;
    // The table's six columns in a row `width` wide: each {x, width, line}, band first.
    Q_INVOKABLE QVariantList gainReductionColumns(double width, double bandWidth) const;
    Q_INVOKABLE QString bandEditorText(float value, const QString& unit) const;

    // Recording: time, size estimate in a format, the rows of a mode, a format and the tap's
    // rate, the folder with the home folder as "~", a file's name.
    Q_INVOKABLE QString recordingDuration(double seconds) const;
    Q_INVOKABLE QString recordingSize(double seconds, const QString& format) const;
    Q_INVOKABLE QString signalText(const QString& mode) const;
    Q_INVOKABLE QString bitDepthText(const QString& format) const;
    Q_INVOKABLE QString sampleRateText(const QVariant& sampleRate, const QVariant& channelCount) const;
    Q_INVOKABLE QString folderText(const QUrl& folder) const;
    Q_INVOKABLE QString fileName(const QUrl& file) const;

    // The name a profile saved without one gets: "Profile " and the count after the save.
    Q_INVOKABLE QString defaultProfileName(int storedCount) const;
};

}  // namespace tessaphone::app
