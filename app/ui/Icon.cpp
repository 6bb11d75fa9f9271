/*
 * Looks the icon up through IconCatalog once per name change. At paint it renders an image at
 * device-pixel resolution: the placeholder, the icon's own colours, or a tinted copy. It then
 * draws that image as a square centred in the item.
 */
#include "Icon.h"

#include "IconCatalog.h"

#include <QPainter>
#include <QQuickWindow>

#include <cmath>

namespace tessaphone::app {

Icon::Icon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(size_, size_);
    setAntialiasing(true);
}

void Icon::setName(const QString& name) {
    if (name_ == name) return;
    name_ = name;
    // Looked up here rather than in paint, so the catalog and its log of unknown names are
    // consulted once per change.
    icon_ = IconCatalog::icon(name);
    update();
    emit nameChanged();
}

void Icon::setColor(const QColor& color) {
    if (color_ == color) return;
    color_ = color;
    update();
    emit colorChanged();
}

void Icon::setGradientEnd(const QColor& color) {
    if (gradientEnd_ == color) return;
    gradientEnd_ = color;
    update();
    emit gradientEndChanged();
}

void Icon::setDiagonal(bool diagonal) {
    if (diagonal_ == diagonal) return;
    diagonal_ = diagonal;
    update();
    emit diagonalChanged();
}

void Icon::setSize(qreal size) {
    if (size_ == size) return;
    size_ = size;
    // Only the implicit size follows; the drawn square follows the item's actual width and height.
    setImplicitSize(size, size);
    emit sizeChanged();
}

void Icon::paint(QPainter* painter) {
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const qreal side = std::min(width(), height());
    // A 16-pixel side at a ratio of 1.5 gives a 24×24 image; rounding up keeps fractional scales
    // from shrinking it.
    const QSize pixels(static_cast<int>(std::ceil(side * ratio)), static_cast<int>(std::ceil(side * ratio)));
    QImage image = icon_.isNull()                     ? IconCatalog::placeholder(pixels, color_)
                   : IconCatalog::keepsColours(name_) ? icon_.pixmap(pixels).toImage()
                                                      : IconCatalog::tinted(icon_, pixels, color_, gradientEnd_, diagonal_);
    // Lets drawImage take the image as `side` logical pixels, keeping its full device-pixel
    // detail.
    image.setDevicePixelRatio(ratio);
    // Centres the square along the item's longer axis.
    const QPointF origin((width() - side) / 2, (height() - side) / 2);
    painter->drawImage(QRectF(origin, QSizeF(side, side)), image);
}

}  // namespace tessaphone::app
