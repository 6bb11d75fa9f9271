/*
 * A Quick painted item that keeps the response curve's points in sync with its gains, bleed and
 * size, and paints them. Any of the three changing calls recompute, which rebuilds points_ from
 * ResponseCurve and schedules a repaint. Paint then translates by the bleed so the points, given
 * in frame coordinates, land inside the margin. Colour changes only repaint, because they do not
 * move the points.
 */
#include "ResponseCurveView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "ResponseCurve.h"
#include "StoredFloats.h"
#include "ui/ThemePalette.h"

namespace tessaphone::app {

namespace {}  // namespace

ResponseCurveView::ResponseCurveView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // The colours are MEMBER properties with no setter, so their shared notify signal is the only
    // hook for a redraw.
    connect(this, &ResponseCurveView::colorsChanged, this, [this] { update(); });
}

void ResponseCurveView::setGains(const QVariantList& gains) {
    // An equal list neither notifies nor recomputes.
    if (gains == gains_) return;
    gains_ = gains;
    emit gainsChanged();
    recompute();
}

void ResponseCurveView::setBleed(double bleed) {
    if (bleed == bleed_) return;
    bleed_ = bleed;
    emit bleedChanged();
    recompute();
}

void ResponseCurveView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Only a size change alters the frame; a pure move keeps the points valid.
    if (newGeometry.size() != oldGeometry.size()) recompute();
}

QPointF ResponseCurveView::pointAt(int index) const {
    // An out-of-range index gives a default (0, 0) point.
    if (index < 0 || index >= pointCount()) return {};
    return points_[static_cast<std::size_t>(index)];
}

void ResponseCurveView::recompute() {
    // Narrowed to float so the curve uses the same values the controller stores.
    const std::vector<float> gains = storedFloats(gains_);
    points_.clear();
    // Any frame of zero or negative width yields no points.
    for (const CurvePoint& p : ResponseCurve::points(frameWidth(), frameHeight(), gains)) points_.emplace_back(p.x, p.y);
    emit pointsChanged();
    update();
}

void ResponseCurveView::paint(QPainter* painter) {
    const double w = frameWidth();
    const double h = frameHeight();
    // With the bleed eating the whole item, not even the zero line is drawn.
    if (!(w > 0) || !(h > 0)) return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(bleed_, bleed_);
    const double mid = h / 2;

    painter->setPen(QPen(withAlpha(zeroLineColor_, 0.1), 0.5));
    painter->drawLine(QPointF(0, mid), QPointF(w, mid));
    // The zero line is drawn even when there is no curve.
    if (points_.empty()) return;

    QPainterPath curve(points_.front());
    for (std::size_t i = 1; i < points_.size(); ++i) curve.lineTo(points_[i]);

    // The fill area is the curve closed down to the zero line, so boosts fill downward and cuts
    // fill upward.
    QPainterPath area = curve;
    area.lineTo(w, mid);
    area.lineTo(0, mid);
    area.closeSubpath();
    QLinearGradient fill(0, h, 0, 0);  // bottom to top
    fill.setColorAt(0, withAlpha(cutColor_, 0.15));
    fill.setColorAt(1.0 / 3, withAlpha(cutColor_, 0.05));
    fill.setColorAt(2.0 / 3, withAlpha(boostColor_, 0.05));
    fill.setColorAt(1, withAlpha(boostColor_, 0.15));
    painter->fillPath(area, fill);

    // The shadow: wider, fainter strokes under the line stand in for a blur of radius 3.
    for (int spread = 3; spread >= 1; --spread) {
        QPen shadow(withAlpha(cutColor_, 0.3 / 3), 1.5 + 2 * spread, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->strokePath(curve, shadow);
    }
    QLinearGradient stroke(0, 0, w, 0);
    stroke.setColorAt(0, cutColor_);
    stroke.setColorAt(0.5, middleColor_);
    stroke.setColorAt(1, boostColor_);
    // The main stroke goes left to right from the cut colour through the middle colour to the
    // boost colour.
    painter->strokePath(curve, QPen(QBrush(stroke), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

}  // namespace tessaphone::app
