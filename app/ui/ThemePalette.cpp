/*
 * Builds the two fixed theme palettes from hue, saturation and lightness triples. Each palette is
 * a function-local static: it is computed on the first call, and the returned reference stays
 * valid for the life of the program. hslColor turns one triple into an RGB QColor, and withAlpha
 * scales an existing colour's alpha.
 */
#include "ThemePalette.h"

#include <algorithm>
#include <cmath>

namespace tessaphone::app {

QColor withAlpha(QColor colour, double opacity) {
    // For example, an alpha of 0.8 at opacity 0.5 becomes 0.4, and any negative opacity gives 0.
    colour.setAlphaF(static_cast<float>(std::clamp(colour.alphaF() * opacity, 0.0, 1.0)));
    return colour;
}

QColor hslColor(double hue, double saturation, double lightness, double opacity) {
    // a is saturation times the distance from lightness to the nearer of black and white; for
    // accent 42, 0.90, 0.55 it is 0.9 × 0.45 = 0.405.
    const double a = saturation * std::min(lightness, 1.0 - lightness);
    auto channel = [&](double n) {
        // Places the hue on a twelve-step wheel, with hue / 30 added to the channel's offset n.
        // For hue 42 that adds 1.4, so k is 1.4 for red, 9.4 for green and 5.4 for blue.
        const double k = std::fmod(n + hue * 12.0 / 360.0, 12.0);
        // The inner term is clamped to −1…1. Tracing hue 42: red gets min(−1.6, 7.6, 1) = −1.6,
        // clamped to −1, so 0.55 + 0.405 = 0.955. Green gets −0.4, so 0.55 + 0.162 = 0.712. Blue
        // gets 1, so 0.55 − 0.405 = 0.145.
        return lightness - a * std::max(-1.0, std::min({k - 3.0, 9.0 - k, 1.0}));
    };
    // The offsets 0, 8 and 4 give red, green and blue in that order. opacity becomes the alpha as
    // passed, so the default 1 gives an opaque colour.
    return QColor::fromRgbF(static_cast<float>(channel(0)), static_cast<float>(channel(8)), static_cast<float>(channel(4)),
                            static_cast<float>(opacity));
}

const ThemePalette& ThemePalette::classic() {
    // Designated initialisers must follow the declaration order of the fields in ThemePalette, or
    // the code does not compile.
    static const ThemePalette palette{
        .accent = hslColor(42, 0.90, 0.55),
        .accentSecondary = hslColor(42, 0.85, 0.58),
        .accentGlow = hslColor(42, 0.90, 0.55, 0.18),
        .boostAmber = hslColor(30, 0.90, 0.55),
        .warmOrange = hslColor(25, 0.90, 0.55),
        .gradientStart = hslColor(42, 0.92, 0.58),
        .gradientEnd = hslColor(15, 0.75, 0.48),
        .green = hslColor(150, 0.70, 0.45),
        .yellow = hslColor(60, 0.90, 0.50),
        .red = hslColor(0, 0.85, 0.55),
        .blue = hslColor(210, 0.85, 0.55),
        .purple = hslColor(280, 0.70, 0.55),
        .featureVolume = hslColor(210, 0.80, 0.55),
        .featureRouting = hslColor(270, 0.70, 0.55),
        .featureEQ = hslColor(180, 0.70, 0.45),
        .featureCompressor = hslColor(330, 0.70, 0.55),
        .featureRecording = hslColor(0, 0.75, 0.55),
        .featureBalance = hslColor(40, 0.80, 0.50),
        .featureShortcuts = hslColor(150, 0.60, 0.45),
    };
    return palette;
}

const ThemePalette& ThemePalette::quillmere() {
    // green, yellow, red, blue and purple are the same as in classic. Only the accents, the warm
    // tones, the gradient ends and the feature colours differ.
    static const ThemePalette palette{
        .accent = hslColor(215, 0.55, 0.55),
        .accentSecondary = hslColor(215, 0.50, 0.62),
        .accentGlow = hslColor(215, 0.55, 0.55, 0.22),
        .boostAmber = hslColor(25, 0.70, 0.50),
        .warmOrange = hslColor(20, 0.65, 0.50),
        .gradientStart = hslColor(215, 0.55, 0.55),
        .gradientEnd = hslColor(240, 0.35, 0.40),
        .green = hslColor(150, 0.70, 0.45),
        .yellow = hslColor(60, 0.90, 0.50),
        .red = hslColor(0, 0.85, 0.55),
        .blue = hslColor(210, 0.85, 0.55),
        .purple = hslColor(280, 0.70, 0.55),
        .featureVolume = hslColor(190, 0.70, 0.50),
        .featureRouting = hslColor(300, 0.50, 0.55),
        .featureEQ = hslColor(160, 0.60, 0.45),
        .featureCompressor = hslColor(350, 0.60, 0.55),
        .featureRecording = hslColor(10, 0.70, 0.52),
        .featureBalance = hslColor(50, 0.60, 0.50),
        .featureShortcuts = hslColor(130, 0.50, 0.48),
    };
    return palette;
}

}  // namespace tessaphone::app
