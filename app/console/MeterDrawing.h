#pragma once

#include <QColor>
#include <QSizeF>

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

// The meter, centred in `size`: the dB scale column (24 wide), the wide peak bar (14), the narrow
// RMS bar (12) and the peak-hold line, in the palette's colours. The backdrop (scale and empty
// tracks) changes only with the size and the theme, so a meter keeps it as a picture and draws
// the levels over it at each change.
void drawMeterBackdrop(QPainter& painter, QSizeF size, const ThemePalette& palette);
void drawMeterLevels(QPainter& painter, QSizeF size, const MeterPicture& picture, const ThemePalette& palette);

// The colours that follow the fill: glow by fill fraction, hold line by its height.
QColor meterGlowColor(double fraction, const ThemePalette& palette);
QColor peakHoldColor(double peakLevel, const ThemePalette& palette);

}  // namespace tessaphone::app
