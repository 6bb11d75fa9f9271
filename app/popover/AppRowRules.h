#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "ui/ThemePalette.h"

namespace tessaphone::app {

// The application row's rules and texts for QML. Values arrive as QML numbers made from the
// controller's single-precision values; the parameters are float so that every boundary is
// decided on the stored value (a stored 0.05 is 0.0500000007 as a QML number). Colours come back
// as palette field names ("neutral" for the system colour). Numbers are formatted by Format, in
// the C locale.
class AppRowRules final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The equaliser's band labels ("31" … "16K").
    Q_PROPERTY(QStringList bandLabels READ bandLabels CONSTANT)

public:
    using QObject::QObject;

    // `color` with its opacity multiplied by `opacity` ("primary at 0.75").
    Q_INVOKABLE QColor faded(const QColor& color, double opacity) const;
    // The palette field a rule named, or `neutral` for "neutral".
    Q_INVOKABLE QColor tintColor(const tessaphone::app::ThemePalette& palette, const QString& name,
                                 const QColor& neutral) const;

    // Volume line.
    Q_INVOKABLE QString volumeTint(float volume) const;
    Q_INVOKABLE bool isBoosted(float volume) const;
    Q_INVOKABLE QString volumePercentText(float volume) const;
    Q_INVOKABLE QString volumeAccessibilityValue(float volume) const;

    // Output line: the routed device's name, else the default device's, else "System Default".
    // `devices` holds objects with "uid" and "name"; `currentUID` is null when the application
    // follows the default output.
    Q_INVOKABLE QString currentDeviceName(const QVariantList& devices, const QVariant& currentUID,
                                          const QString& defaultUID) const;

    // Balance line.
    Q_INVOKABLE bool balanceShowsReadout(float balance) const;
    Q_INVOKABLE QString balanceReadout(float balance) const;
    Q_INVOKABLE QString balanceAccessibilityValue(float balance) const;
    Q_INVOKABLE QString balanceSliderTint(float balance) const;
    Q_INVOKABLE QString balanceLeftTint(float balance) const;
    Q_INVOKABLE QString balanceRightTint(float balance) const;

    // Noise gate threshold: truncated to whole decibels.
    Q_INVOKABLE QString gateThresholdText(float threshold) const;
    Q_INVOKABLE QString gateThresholdAccessibilityValue(float threshold) const;

    // Equaliser: flat while every gain is below 0.05 dB in magnitude.
    Q_INVOKABLE bool eqIsFlat(const QVariantList& gains) const;
    Q_INVOKABLE QString eqGainColor(float gain) const;
    Q_INVOKABLE bool bandIsActive(float gain) const;
    Q_INVOKABLE bool gainTextIsNeutral(float gain) const;
    Q_INVOKABLE QString signedGainText(float gain) const;
    Q_INVOKABLE QString gainValueText(float gain) const;
    Q_INVOKABLE QString gainAccessibilityValue(float gain) const;
    Q_INVOKABLE double knobY(float gain, double height) const;
    Q_INVOKABLE bool bandShowsFill(float gain, double height) const;
    // The gain for a drag at `y` in a column `height` high; undefined while the height is not
    // positive.
    Q_INVOKABLE QVariant gainForDrag(double y, double height) const;

    QStringList bandLabels() const;

    // Compressor section. Presets are in the controller's QML form ({ bands: [...] }); one that
    // does not decode counts as off, with no bands.
    Q_INVOKABLE bool compressorIsOff(const QVariantMap& preset) const;
    // How many bands the section shows: those present, at most three.
    Q_INVOKABLE int compressorBandCount(const QVariantMap& preset) const;
    // The preset with one field ("threshold", "ratio" or "makeupGain") of one band changed and
    // everything else carried over; undefined when the preset has no such band.
    Q_INVOKABLE QVariant withCompressorField(const QVariantMap& preset, int band, const QString& field, float value) const;
    Q_INVOKABLE QString compressorValueText(float value, const QString& unit) const;
    Q_INVOKABLE QString compressorAccessibilityValue(float value, const QString& unit) const;
    Q_INVOKABLE double gainReductionFor(const QVariantList& reductions, int band) const;
    Q_INVOKABLE double gainReductionFraction(float reduction) const;
    Q_INVOKABLE QString gainReductionTint(float reduction) const;
};

}  // namespace tessaphone::app
