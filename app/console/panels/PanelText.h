#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "ui/ThemePalette.h"

namespace tessaphone::app {

// The channel cards' read-outs and the equaliser curve's geometry for QML (singleton
// PanelText); the logic lives in PanelReadouts and EQCurve. Read-outs come as {text, tone,
// opacity}; `color(tone, opacity, Theme.palette)` turns a tone into its colour (passing the
// palette makes a binding follow a theme change). Curve axes come as {minFreq, maxFreq, minDB, maxDB}.
class PanelText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit PanelText(QObject* parent = nullptr);

    Q_INVOKABLE QColor color(const QString& tone, double opacity, const tessaphone::app::ThemePalette& palette) const;

    Q_INVOKABLE QVariantMap bandGain(float gain) const;
    Q_INVOKABLE QString gateThreshold(float threshold) const;
    Q_INVOKABLE QString stereoWidth(float width) const;
    Q_INVOKABLE QString crossfeed(float amount) const;
    Q_INVOKABLE QVariantMap normalizationGain(float gain) const;
    Q_INVOKABLE QString eqPresetLabel(const QVariant& gains) const;

    Q_INVOKABLE double curveX(double frequency, double width, const QVariantMap& axes) const;
    Q_INVOKABLE double curveY(double gain, double height, const QVariantMap& axes) const;
    // The curve as SVG path data: the line alone, and the area between it and the 0 dB line.
    Q_INVOKABLE QString curveLine(const QVariant& gains, const QVariant& frequencies, int numPoints,
                                  const QVariantMap& axes, double width, double height) const;
    Q_INVOKABLE QString curveFill(const QVariant& gains, const QVariant& frequencies, int numPoints,
                                  const QVariantMap& axes, double width, double height) const;
    // The gain of a drag at `y`, or null while the area has no height.
    Q_INVOKABLE QVariant dragGain(double y, double height, const QVariantMap& axes) const;
    Q_INVOKABLE bool handleNeutral(float gain) const;
    Q_INVOKABLE QVariantList gridLevels() const;
    Q_INVOKABLE QString levelLabel(int level) const;
};

}  // namespace tessaphone::app
