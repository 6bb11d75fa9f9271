#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// Colour from hue in degrees, saturation and lightness in 0…1, by the CSS Color 4 conversion;
// opaque sRGB. Only the palettes use it.
QColor hslColor(double hue, double saturation, double lightness, double opacity = 1.0);

// The colour with its opacity multiplied by `opacity` (kept within 0…1).
QColor withAlpha(QColor colour, double opacity);

// The nineteen named colours of a theme. QML reads them as Theme.palette.<field>.
class ThemePalette {
    Q_GADGET
    QML_VALUE_TYPE(themePalette)
    QML_UNCREATABLE("Palettes come from Theme.palette")

    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(QColor accentSecondary MEMBER accentSecondary CONSTANT)
    Q_PROPERTY(QColor accentGlow MEMBER accentGlow CONSTANT)
    Q_PROPERTY(QColor boostAmber MEMBER boostAmber CONSTANT)
    Q_PROPERTY(QColor warmOrange MEMBER warmOrange CONSTANT)
    Q_PROPERTY(QColor gradientStart MEMBER gradientStart CONSTANT)
    Q_PROPERTY(QColor gradientEnd MEMBER gradientEnd CONSTANT)
    Q_PROPERTY(QColor green MEMBER green CONSTANT)
    Q_PROPERTY(QColor yellow MEMBER yellow CONSTANT)
    Q_PROPERTY(QColor red MEMBER red CONSTANT)
    Q_PROPERTY(QColor blue MEMBER blue CONSTANT)
    Q_PROPERTY(QColor purple MEMBER purple CONSTANT)
    Q_PROPERTY(QColor featureVolume MEMBER featureVolume CONSTANT)
    Q_PROPERTY(QColor featureRouting MEMBER featureRouting CONSTANT)
    Q_PROPERTY(QColor featureEQ MEMBER featureEQ CONSTANT)
    Q_PROPERTY(QColor featureCompressor MEMBER featureCompressor CONSTANT)
    Q_PROPERTY(QColor featureRecording MEMBER featureRecording CONSTANT)
    Q_PROPERTY(QColor featureBalance MEMBER featureBalance CONSTANT)
    Q_PROPERTY(QColor featureShortcuts MEMBER featureShortcuts CONSTANT)

public:
    QColor accent;
    QColor accentSecondary;
    QColor accentGlow;
    QColor boostAmber;
    QColor warmOrange;
    QColor gradientStart;
    QColor gradientEnd;
    QColor green;
    QColor yellow;
    QColor red;
    QColor blue;
    QColor purple;
    QColor featureVolume;
    QColor featureRouting;
    QColor featureEQ;
    QColor featureCompressor;
    QColor featureRecording;
    QColor featureBalance;
    QColor featureShortcuts;

    static const ThemePalette& classic();
    static const ThemePalette& quillmere();

    bool operator==(const ThemePalette&) const = default;
};

}  // namespace tessaphone::app
