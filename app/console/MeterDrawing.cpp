/*
 * Lays out and colours one strip meter: a dB scale column, a wide peak bar, a narrow RMS bar and a
 * peak-hold line, centred as a 53-wide group in the given size. drawMeterBackdrop paints the parts
 * that depend only on size and theme. meterLevelShapes turns a MeterPicture into shapes for the
 * lit parts. meterPixels reduces a picture to device-pixel heights and colour bands, so callers
 * can compare two pictures and skip redraws that would look the same.
 */
#include "MeterDrawing.h"

#include "ui/ThemeManager.h"
#include "ui/ThemePalette.h"

#include <QFont>
#include <QPainter>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cmath>

namespace tessaphone::app {

namespace {

// position is a fraction of the meter's height, measured from its bottom; zone picks the colour in
// scaleColour.
struct ScaleMark {
    const char* label;
    double position;
    int zone;
};

// Top first: meterScaleLabels thins the labels by comparing each one to the last label it kept
// above it.
constexpr std::array<ScaleMark, 6> kScale{{
    {"0", 1.0, 2},
    {"-3", 0.92, 2},
    {"-6", 0.83, 1},
    {"-12", 0.65, 0},
    {"-24", 0.4, 0},
    {"-48", 0.15, 0},
}};

constexpr double kScaleWidth = 24;
constexpr double kWideBar = 14;
constexpr double kNarrowBar = 12;
constexpr double kBarGap = 3;
// 24 + 14 + 3 + 12 = 53.
constexpr double kGroupWidth = kScaleWidth + kWideBar + kBarGap + kNarrowBar;

QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity)); }
QColor secondary(double opacity) { return withAlpha(ThemeManager::shared().secondary(), opacity); }

// A scale mark's colour by its zone (2 red, 1 amber, 0 secondary), at the opacity given for each.
QColor scaleColour(int zone, const ThemePalette& palette, double red, double amber, double plain) {
    if (zone == 2) return withAlpha(palette.red, red);
    if (zone == 1) return withAlpha(palette.boostAmber, amber);
    return secondary(plain);
}

void drawScale(QPainter& p, double left, double height, const ThemePalette& palette) {
    QFont font(ThemeManager::shared().monospaceFamily());
    font.setPixelSize(7);
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    for (const ScaleMark& mark : kScale) {
        const double y = (1 - mark.position) * height;
        // Every tick mark is drawn, 5 wide and centred 19 in from the column's left; only the
        // labels are thinned.
        p.fillRect(QRectF(left + 19 - 2.5, y - 0.5, 5, 1), scaleColour(mark.zone, palette, 0.4, 0.35, 0.25));
    }
    for (const MeterScaleLabel& label : meterScaleLabels(height)) {
        p.setPen(scaleColour(label.zone, palette, 0.6, 0.5, 0.4));
        p.drawText(QRectF(left + 9 - 12, label.centre - 5, 24, 10), Qt::AlignCenter, QString::fromLatin1(label.text));
    }
}

void drawTrack(QPainter& p, const QRectF& frame) {
    const double w = frame.width();
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.03));
    p.drawRoundedRect(frame, w / 2, w / 2);
    p.setPen(QPen(white(0.06), 0.5));
    p.setBrush(Qt::NoBrush);
    // Inset by half of the 0.5 pen, so the border stays inside the track.
    p.drawRoundedRect(frame.adjusted(0.25, 0.25, -0.25, -0.25), w / 2, w / 2);
}

// Glow bands: the colour of the glow changes at these fill fractions.
constexpr std::array<double, 4> kGlowSteps{0.55, 0.7, 0.82, 0.92};
// Each step equals a threshold of meterGlowColor or peakHoldColor, so a band index changes exactly
// where the colour does.
constexpr std::array<double, 2> kHoldSteps{0.65, 0.9};

template <std::size_t N>
int band(double value, const std::array<double, N>& steps) {
    int index = 0;
    for (double step : steps) index += value > step ? 1 : 0;
    return index;
}

double litHeight(double height, double fill) { return height * fill; }

void litShapes(const QRectF& frame, double fill, double opacity, bool peakBar, bool recording, const ThemePalette& palette,
               MeterShapes& shapes) {
    const double w = frame.width();
    const double H = frame.height();
    const double h = litHeight(H, fill);
    // A lit part of a pixel or less draws nothing, the same cut that meterPixels makes.
    if (h <= 1) return;
    const QRectF lit(frame.left(), frame.bottom() - h, w, h);
    const QColor glow = meterGlowColor(fill, palette);

    // The glow: a soft halo around the lit part.
    const double spread = peakBar ? 3 : 1.5;
    shapes.push_back(
        MeterShape::capsule(lit.adjusted(-spread, -spread, spread, spread), withAlpha(glow, peakBar ? 0.12 : 0.06)));

    // The fill's gradient runs from its bottom (green, or red while recording) to its top.
    if (recording) {
        const QColor red = ThemeManager::shared().property("systemRed").value<QColor>();
        shapes.push_back(MeterShape::capsule(
            lit, false,
            {{0.0, withAlpha(red, opacity)}, {0.5, withAlpha(red, opacity * 0.85)}, {1.0, withAlpha(red, opacity * 0.7)}}));
    } else {
        shapes.push_back(MeterShape::capsule(lit, false,
                                             {{0.0, withAlpha(palette.red, opacity)},
                                              {0.1, withAlpha(palette.red, opacity * 0.9)},
                                              {0.25, withAlpha(palette.boostAmber, opacity)},
                                              {0.45, withAlpha(palette.accent, opacity * 0.9)},
                                              {0.65, withAlpha(palette.green, opacity * 0.95)},
                                              {1.0, withAlpha(palette.green, opacity)}}));
    }

    if (peakBar) {
        const double sheenWidth = 0.35 * w;
        // On the 14-wide bar the sheen is 4.9 wide, with its left edge about 1 in from the bar's
        // left.
        const QRectF sheen(lit.center().x() - sheenWidth / 2 - 0.25 * w, lit.top(), sheenWidth, h);
        shapes.push_back(
            MeterShape::capsule(sheen, true, {{0.0, white(0)}, {0.33, white(0.12)}, {0.66, white(0.06)}, {1.0, white(0)}}));
    }

    // The cap, centred on the fill's top edge.
    const double capHeight = std::min(h, 8.0);
    // Example: h = 100 gives a cap 8 high, from 104 to 96 above the bottom, centred on the top
    // edge at 100. h = 6 gives a cap 6 high, from 9 to 3, centred at 6.
    const double capBottom = frame.bottom() - (h - std::min(h / 2, 4.0));
    const QRectF cap(frame.left(), capBottom - capHeight, w, capHeight);
    shapes.push_back(MeterShape::rounded(
        cap, w / 2, std::min(w / 2, capHeight / 2), false,
        {{0.0, white(peakBar ? 0.45 : 0.2)}, {0.5, withAlpha(glow, peakBar ? 0.7 : 0.3)}, {1.0, withAlpha(glow, 0)}}));
}

}  // namespace

// Example, height 40: the marks fall at 0, 3.2, 6.8, 14, 24 and 34. Clamping lifts the first two
// to 5. The -3 and -6 labels are within 8 of the kept 0 and are dropped, leaving 0, -12, -24 and
// -48.
std::vector<MeterScaleLabel> meterScaleLabels(double height) {
    // Labels are 7 px digits: centres closer than this would draw one over the other.
    constexpr double kLabelSpacing = 8;
    constexpr double kHalfLabel = 5;
    std::vector<MeterScaleLabel> labels;
    for (const ScaleMark& mark : kScale) {
        // The label stays inside the meter: the top mark's would otherwise be cut in half.
        const double centre =
            std::clamp((1 - mark.position) * height, kHalfLabel, std::max(kHalfLabel, height - kHalfLabel));
        if (!labels.empty() && centre - labels.back().centre < kLabelSpacing) continue;
        labels.push_back({mark.label, centre, mark.zone});
    }
    return labels;
}

QColor meterGlowColor(double fraction, const ThemePalette& palette) {
    if (fraction > 0.92) return palette.red;
    if (fraction > 0.82) return withAlpha(palette.red, 0.85);
    if (fraction > 0.7) return palette.boostAmber;
    if (fraction > 0.55) return palette.accent;
    return palette.green;
}

QColor peakHoldColor(double peakLevel, const ThemePalette& palette) {
    if (peakLevel > 0.9) return palette.red;
    if (peakLevel > 0.65) return palette.boostAmber;
    return palette.accent;
}

namespace {

// A size narrower than the group pins the group to the left edge instead of a negative x.
double groupLeft(QSizeF size) { return std::max(0.0, (size.width() - kGroupWidth) / 2); }
QRectF wideBar(QSizeF size) { return QRectF(groupLeft(size) + kScaleWidth, 0, kWideBar, size.height()); }
QRectF narrowBar(QSizeF size) {
    return QRectF(groupLeft(size) + kScaleWidth + kWideBar + kBarGap, 0, kNarrowBar, size.height());
}

}  // namespace

void drawMeterBackdrop(QPainter& p, QSizeF size, const ThemePalette& palette) {
    if (size.height() <= 0) return;
    p.setRenderHint(QPainter::Antialiasing);
    drawScale(p, groupLeft(size), size.height(), palette);
    drawTrack(p, wideBar(size));
    drawTrack(p, narrowBar(size));
}

void meterLevelShapes(QSizeF size, const MeterPicture& picture, const ThemePalette& palette, MeterShapes& shapes) {
    const double H = size.height();
    // A muted meter shows only its backdrop.
    if (H <= 0 || picture.muted) return;
    litShapes(wideBar(size), picture.smoothLevel, 1.0, true, picture.recording, palette, shapes);
    // The RMS bar is drawn at 0.45 opacity, with a thinner glow and no sheen.
    litShapes(narrowBar(size), picture.smoothRms, 0.45, false, picture.recording, palette, shapes);

    if (picture.peakLevel > 0.01) {
        const QColor hold = peakHoldColor(picture.peakLevel, palette);
        const double y = H - H * picture.peakLevel;
        const double centre = groupLeft(size) + 38.5;
        shapes.push_back(MeterShape::rounded(QRectF(centre - 16.5, y - 3, 33, 6), 3, 3, withAlpha(hold, 0.25)));
        // The solid line runs from groupLeft + 24 to groupLeft + 53, exactly from the wide bar's
        // left edge to the narrow bar's right edge. The band under it reaches 2 further on each
        // side.
        shapes.push_back(MeterShape::rounded(QRectF(centre - 14.5, y - 1, 29, 2), 1, 1, hold));
    }
}

MeterPixels meterPixels(QSizeF size, qreal pixelRatio, const MeterPicture& picture) {
    MeterPixels pixels;
    pixels.muted = picture.muted;
    pixels.recording = picture.recording;
    const double H = size.height();
    if (H <= 0 || picture.muted) return pixels;
    const auto bar = [&](double fill, int& shown, int& glow) {
        const double h = litHeight(H, fill);
        if (h <= 1) return;
        // At least 1, so a lit bar never compares equal to an unlit one (0). Example: H = 200,
        // ratio 2 and fill 0.5 give 200 device pixels in glow band 0.
        shown = std::max(1, static_cast<int>(std::lround(h * pixelRatio)));
        glow = band(fill, kGlowSteps);
    };
    bar(picture.smoothLevel, pixels.wide, pixels.wideGlow);
    bar(picture.smoothRms, pixels.narrow, pixels.narrowGlow);
    if (picture.peakLevel > 0.01) {
        // Distance from the top in device pixels; the default −1 marks no line.
        pixels.hold = static_cast<int>(std::lround((H - H * picture.peakLevel) * pixelRatio));
        pixels.holdColour = band(picture.peakLevel, kHoldSteps);
    }
    return pixels;
}

bool meterIsDark(QSizeF size, const MeterPicture& picture) {
    const MeterPixels pixels = meterPixels(size, 1.0, picture);
    // Ratio 1: darkness is judged in logical pixels, whatever the screen.
    return pixels.wide == 0 && pixels.narrow == 0 && pixels.hold < 0;
}

}  // namespace tessaphone::app
