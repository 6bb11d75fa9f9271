#pragma once

#include "ui/MeterShape.h"

#include <QColor>
#include <QSizeF>

#include <vector>

class QPainter;

namespace tessaphone::app {

class ThemePalette;

// What one strip meter shows.
struct MeterPicture {
    double smoothLevel = 0;
    double smoothRms = 0;
    double peakLevel = 0;
    bool muted = false;
    bool recording = false;
};

// As much of a picture as the eye can tell apart: the lit heights of the two bars and the place
// of the hold line in device pixels (0 and −1: not drawn), with the colour bands they are in.
struct MeterPixels {
    int wide = 0;
    int narrow = 0;
    int hold = -1;
    int wideGlow = 0;
    int narrowGlow = 0;
    int holdColour = 0;
    bool muted = false;
    bool recording = false;

    bool operator==(const MeterPixels&) const = default;
};

// The meter, centred in `size`: the dB scale column (24 wide), the wide peak bar (14), the narrow
// RMS bar (12) and the peak-hold line, in the palette's colours. The backdrop (scale and empty
// tracks) changes only with the size and the theme, so a meter keeps it as a picture; the lit
// parts are shapes appended to `shapes`.
void drawMeterBackdrop(QPainter& painter, QSizeF size, const ThemePalette& palette);
void meterLevelShapes(QSizeF size, const MeterPicture& picture, const ThemePalette& palette, MeterShapes& shapes);

// The dB scale's labels that a meter of `height` shows, top first, each with the place of its
// centre. A meter too short for all of them leaves out a label that would touch the one above
// it; every tick mark stays.
struct MeterScaleLabel {
    const char* text;
    double centre;
    int zone;

    bool operator==(const MeterScaleLabel&) const = default;
};
std::vector<MeterScaleLabel> meterScaleLabels(double height);

MeterPixels meterPixels(QSizeF size, qreal pixelRatio, const MeterPicture& picture);
// Nothing lit: both bars a pixel or less, no hold line.
bool meterIsDark(QSizeF size, const MeterPicture& picture);

// The colours that follow the fill: glow by fill fraction, hold line by its height.
QColor meterGlowColor(double fraction, const ThemePalette& palette);
QColor peakHoldColor(double peakLevel, const ThemePalette& palette);

}  // namespace tessaphone::app
