/*
 * Paints a rounded plate with a soft shadow, a translucent fill and a gradient outline, all inside
 * the item's rect less `bleed`. Every property notifies appearanceChanged, and the constructor
 * connects that signal to update(), so any property write schedules a repaint. paint works in a
 * fixed order: shadow rings from the outermost inward, then a clear of the plate's area, then the
 * fill, then the outline on top.
 */
#include "CardPlate.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tessaphone::app {

CardPlate::CardPlate(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &CardPlate::appearanceChanged, this, [this] { update(); });
}

void CardPlate::paint(QPainter* painter) {
    const QRectF plate = boundingRect().adjusted(bleed_, bleed_, -bleed_, -bleed_);
    if (plate.isEmpty()) return;
    painter->setRenderHint(QPainter::Antialiasing);

    // The shadow: rings around the plate, 1 down, fainter outward.
    const int rings = static_cast<int>(shadowRadius_);
    for (int ring = rings; ring >= 1; --ring) {
        QColor color = shadowColor_;
        // Each ring gets a share of the shadow's alpha that falls linearly outward. With
        // shadowRadius 3 there are 3 rings: ring 1 gets (1 − 0.5/3) × 2/3 ≈ 0.56 of the alpha and
        // ring 3 gets (1 − 2.5/3) × 2/3 ≈ 0.11. A shadowRadius below 1 gives no rings.
        color.setAlphaF(static_cast<float>(shadowColor_.alphaF() * (1.0 - (ring - 0.5) / shadowRadius_) * 2 / rings));
        QPainterPath path;
        // Each ring is shifted 1 down, and its corner radius grows by the ring's spread so the
        // corners stay concentric with the plate.
        path.addRoundedRect(plate.adjusted(-ring, -ring + 1, ring, ring + 1), radius_ + ring, radius_ + ring);
        painter->fillPath(path, color);
    }

    QPainterPath shape;
    shape.addRoundedRect(plate, radius_, radius_);
    // Clear the shadow under the translucent fill, as the plate would hide it.
    painter->setCompositionMode(QPainter::CompositionMode_Clear);
    painter->fillPath(shape, Qt::transparent);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->fillPath(shape, fillColor_);

    QLinearGradient stroke(plate.left(), 0, plate.right(), 0);
    stroke.setColorAt(0, strokeStart_);
    stroke.setColorAt(1, strokeEnd_);
    const double inset = strokeWidth_ / 2;
    QPainterPath outline;
    // The outline is inset by half the pen width so the whole stroke lies inside the plate; the
    // corner radius shrinks by the same inset so the outline runs parallel to the edge.
    outline.addRoundedRect(plate.adjusted(inset, inset, -inset, -inset), radius_ - inset, radius_ - inset);
    painter->strokePath(outline, QPen(QBrush(stroke), strokeWidth_));
}

}  // namespace tessaphone::app
