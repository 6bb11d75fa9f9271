/*
 * Paints another application's icon, loaded when the source changes, into a pixmap sized for the
 * window's device pixel ratio. It is drawn stretched over the item and clipped to a rounded
 * rectangle whose radius is a QML property.
 */
#include "RoundedAppIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <cmath>

#include "ui/ApplicationIcon.h"

namespace tessaphone::app {

RoundedAppIcon::RoundedAppIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // radius is a MEMBER property, so its notify signal is the only place to trigger a repaint.
    connect(this, &RoundedAppIcon::radiusChanged, this, [this] { update(); });
}

void RoundedAppIcon::setSource(const QString& source) {
    if (source_ == source) return;
    source_ = source;
    // The icon is loaded once per source change rather than on each paint.
    icon_ = ApplicationIcon::load(source);
    update();
    emit sourceChanged();
}

void RoundedAppIcon::paint(QPainter* painter) {
    if (icon_.isNull() || width() <= 0 || height() <= 0) return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rounds up so fractional sizes are not undersampled. For example, 20.5 × 1.5 = 30.75 becomes
    // 31 pixels.
    const QSize pixels(static_cast<int>(std::ceil(width() * ratio)), static_cast<int>(std::ceil(height() * ratio)));
    QPixmap pixmap = icon_.pixmap(pixels);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(boundingRect(), radius_, radius_);
    painter->setClipPath(clip);
    painter->drawPixmap(boundingRect(), pixmap, QRectF(pixmap.rect()));
}

}  // namespace tessaphone::app
