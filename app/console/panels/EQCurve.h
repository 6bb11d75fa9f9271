#pragma once

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace tessaphone::app::eqcurve {

// The ends of the curve's two axes: a logarithmic frequency axis and a linear gain axis.
struct Axes {
    double minFreq = 20;
    double maxFreq = 20000;
    double minDB = -14;
    double maxDB = 14;
};

// The gain levels of the grid lines and their labels, whatever the axes.
inline constexpr int kGridLevels[] = {-12, -6, 0, 6, 12};
// A drag never sets a band beyond these, whatever the axes.
inline constexpr double kDragLimit = 12;
// A key press moves a band by this much.
inline constexpr double kKeyStep = 0.5;

// Position of a frequency across a drawing area `width` wide (0 at minFreq).
double xOf(double frequency, double width, const Axes& axes);
// Position of a gain down a drawing area `height` high (0 at maxDB, height at minDB).
double yOf(double gain, double height, const Axes& axes);

// The curve's response at `frequency`: one Gaussian bump per band on a log2 axis, broad at both
// outer bands and narrower inside; bands within 0.01 dB of zero add nothing. Clamped to the axes.
// Not the filters' exact response, on purpose: this curve is what the user drags, and a smooth
// bump centred on each handle keeps every band's shape under its own handle and the curve calm
// while a handle moves. The mixer window's small curve, which is only read, shows the filters'
// exact response (popover/ResponseCurve).
double response(double frequency, const std::vector<float>& gains, const std::vector<double>& frequencies,
                const Axes& axes);

// The curve's points across the area: at least one segment, whatever `numPoints` says.
std::vector<QPointF> curvePoints(const std::vector<float>& gains, const std::vector<double>& frequencies, int numPoints,
                                 const Axes& axes, double width, double height);

// The gain a drag at height `y` sets, within ±12 dB; none while the area has no height.
std::optional<float> dragGain(double y, double height, const Axes& axes);

// The gain `steps` key presses move a band to from `gain`: the first press goes to the next
// 0.5 dB mark in its direction; within ±12 dB.
float steppedGain(double gain, int steps);

// A gain set from outside a drag (a screen reader), within ±12 dB; none when it is no number.
std::optional<float> settableGain(double gain);

// A handle within 0.05 dB of zero is drawn neutral (no fill colour, no glow).
bool handleNeutral(float gain);

// The grid's label of a level: "+0", "+6", "-12".
QString levelLabel(int level);

}  // namespace tessaphone::app::eqcurve
