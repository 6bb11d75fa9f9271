/*
 * Paints the equaliser's response curve with QPainter from eqcurve's sampled points. It fills the
 * region between the curve and the 0 dB line with a vertical accent gradient, then strokes the
 * line over it.
 */
#include "EQResponseCurve.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "EQCurve.h"
#include "PanelReadouts.h"
#include "ui/ThemePalette.h"

namespace tessaphone::app {

EQResponseCurve::EQResponseCurve(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // A new size repaints by itself; a new input asks for it.
    connect(this, &EQResponseCurve::curveChanged, this, [this] { update(); });
}

void EQResponseCurve::paint(QPainter* painter) {
    const double w = width();
    const double h = height();
    // An empty or NaN size paints nothing. Past this check, curvePoints always yields at least two
    // points, so front() has one.
    if (!(w > 0) || !(h > 0)) return;
    const eqcurve::Axes axes{minFreq_, maxFreq_, minDB_, maxDB_};
    std::vector<double> frequencies;
    for (const QVariant& frequency : frequencies_) frequencies.push_back(frequency.toDouble());
    const auto points = eqcurve::curvePoints(panels::floatsOf(gains_), frequencies, numPoints_, axes, w, h);

    QPainterPath line(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) line.lineTo(points[i]);
    const double zero = eqcurve::yOf(0, h, axes);
    // The fill starts on the zero line at the left edge, joins the curve's first point and runs
    // along the curve. It then returns to the zero line at the right edge and closes, so boosts
    // fill above that line and cuts below it.
    QPainterPath area({0, zero});
    area.connectPath(line);
    area.lineTo(w, zero);
    area.closeSubpath();

    painter->setRenderHint(QPainter::Antialiasing);
    QLinearGradient tint(0, 0, 0, h);
    tint.setColorAt(0, withAlpha(accent_, 0.15));
    tint.setColorAt(1, withAlpha(accent_, 0.02));
    painter->fillPath(area, tint);
    QPen pen(accent_, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter->strokePath(line, pen);
}

}  // namespace tessaphone::app
