/*
 * Maps the equaliser curve's log-frequency and linear-gain axes to drawing coordinates, and builds
 * the editable curve as a sum of per-band Gaussian bumps. curvePoints samples response at even
 * log-frequency steps and places each point with yOf. The gain helpers turn drags, key presses and
 * outside values into band gains limited to ±12 dB.
 */
#include "EQCurve.h"

#include <algorithm>
#include <cmath>

namespace tessaphone::app::eqcurve {

namespace {

// Widths of the bumps, in octaves: the outer bands act like shelves and spread wider.
constexpr double kOuterWidth = 1 / 0.7;
constexpr double kInnerWidth = 2.0 / 3.0;

}  // namespace

// With 20 Hz–20 kHz spanning three decades, 200 Hz on a 300-wide area lands at 300 / 3 = 100.
double xOf(double frequency, double width, const Axes& axes) {
    const double low = std::log10(axes.minFreq);
    return (std::log10(frequency) - low) / (std::log10(axes.maxFreq) - low) * width;
}

double yOf(double gain, double height, const Axes& axes) {
    return (1 - (gain - axes.minDB) / (axes.maxDB - axes.minDB)) * height;
}

double response(double frequency, const std::vector<float>& gains, const std::vector<double>& frequencies,
                const Axes& axes) {
    const std::size_t bands = std::min(gains.size(), frequencies.size());
    double sum = 0;
    for (std::size_t band = 0; band < bands; ++band) {
        const double gain = gains[band];
        if (std::abs(gain) <= 0.01) continue;
        // The last band is judged against the frequency list's length, not against `bands`.
        const bool outer = band == 0 || band + 1 == frequencies.size();
        const double width = outer ? kOuterWidth : kInnerWidth;
        // At a band's own frequency the bump adds its full gain. One width away (about 1.43
        // octaves for outer bands, 0.67 for inner ones) it adds exp(−0.5) ≈ 0.61 of it.
        const double octaves = std::log2(frequency / frequencies[band]) / width;
        sum += gain * std::exp(-0.5 * octaves * octaves);
    }
    return std::clamp(sum, axes.minDB, axes.maxDB);
}

std::vector<QPointF> curvePoints(const std::vector<float>& gains, const std::vector<double>& frequencies, int numPoints,
                                 const Axes& axes, double width, double height) {
    const int segments = std::max(1, numPoints);
    const double low = std::log10(axes.minFreq);
    const double span = std::log10(axes.maxFreq) - low;
    std::vector<QPointF> points;
    points.reserve(static_cast<std::size_t>(segments) + 1);
    // The loop includes both ends, so 200 segments give 201 points. t · width equals xOf of the
    // sampled frequency.
    for (int i = 0; i <= segments; ++i) {
        const double t = static_cast<double>(i) / segments;
        const double frequency = std::pow(10.0, low + t * span);
        points.emplace_back(t * width, yOf(response(frequency, gains, frequencies, axes), height, axes));
    }
    return points;
}

std::optional<float> dragGain(double y, double height, const Axes& axes) {
    if (!(height > 0) || !std::isfinite(y)) return std::nullopt;
    const double gain = axes.minDB + (1 - y / height) * (axes.maxDB - axes.minDB);
    // The clamp holds ±12 even where the axes reach ±14: y = 0 on a 280-high area maps to 14,
    // which becomes 12.
    return static_cast<float>(std::clamp(gain, -kDragLimit, kDragLimit));
}

float steppedGain(double gain, int steps) {
    if (!std::isfinite(gain)) gain = 0;
    // A gain a hair off a mark counts as on it, so that a press never moves by a hair only.
    constexpr double kSlack = 1e-4;
    const double marks = gain / kKeyStep;
    // One press up from 1.2: marks 2.4 floors to 2, giving 1.5. One press down: ceil gives 3,
    // giving 1.0. The slack makes 1.49995 count as mark 3, so a press up goes to 2.0. Zero steps
    // keep the gain, only clamped.
    const double from = steps > 0 ? std::floor(marks + kSlack) : steps < 0 ? std::ceil(marks - kSlack) : marks;
    return static_cast<float>(std::clamp((from + steps) * kKeyStep, -kDragLimit, kDragLimit));
}

std::optional<float> settableGain(double gain) {
    if (!std::isfinite(gain)) return std::nullopt;
    return static_cast<float>(std::clamp(gain, -kDragLimit, kDragLimit));
}

bool handleNeutral(float gain) { return std::abs(gain) <= 0.05f; }

QString levelLabel(int level) { return (level >= 0 ? QStringLiteral("+") : QString()) + QString::number(level); }

}  // namespace tessaphone::app::eqcurve
