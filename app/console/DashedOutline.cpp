#include "DashedOutline.h"

#include <QPainter>
#include <QPen>

namespace tessaphone::app {

DashedOutline::DashedOutline(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &DashedOutline::outlineChanged, this, [this] { update(); });
}

void DashedOutline::paint(QPainter* painter) {
    const double inset = lineWidth_ / 2;
    const QRectF line = QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset);
    if (!(line.width() > 0) || !(line.height() > 0)) return;
    QPen pen(color_, lineWidth_, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // The pattern counts in line widths: dashes of 3 and gaps of 2 at a width of 1.5.
    pen.setDashPattern({2, 1.33});
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(line, radius_, radius_);
}

}  // namespace tessaphone::app
