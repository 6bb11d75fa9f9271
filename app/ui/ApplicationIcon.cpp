/*
 * Paints another application's icon, centred in a square: setSource resolves the name once through
 * load, and paint draws that icon or, when it is null, a tinted generic symbol.
 */
#include "ApplicationIcon.h"

#include "IconCatalog.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QQuickWindow>

#include <cmath>

namespace tessaphone::app {

ApplicationIcon::ApplicationIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(16, 16);
    setAntialiasing(true);
}

QIcon ApplicationIcon::load(const QString& source) {
    if (source.isEmpty()) return {};
    // An absolute path counts only as a readable regular file whose content QImageReader
    // recognises as an image; a directory, a missing file or a text file gives a null icon.
    if (source.startsWith('/')) {
        const QFileInfo file(source);
        if (!file.isFile() || !file.isReadable() || QImageReader::imageFormat(source).isEmpty()) return {};
        return QIcon(source);
    }
    // A theme name is a plain name: no path, no scheme, no resource.
    if (source.contains('/') || source.contains(':')) return {};
    return QIcon::fromTheme(source);
}

void ApplicationIcon::setSource(const QString& source) {
    // An unchanged source neither reloads, repaints nor notifies.
    if (source_ == source) return;
    source_ = source;
    icon_ = load(source);
    update();
    emit sourceChanged();
}

void ApplicationIcon::paint(QPainter* painter) {
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const qreal side = std::min(width(), height());
    // The icon is asked for at the square's side times the window's pixel ratio, rounded up: a
    // 16-point item at ratio 1.5 asks for 24 × 24.
    const QSize pixels(static_cast<int>(std::ceil(side * ratio)), static_cast<int>(std::ceil(side * ratio)));
    const QRectF target((width() - side) / 2, (height() - side) / 2, side, side);
    if (!icon_.isNull()) {
        QPixmap pixmap = icon_.pixmap(pixels);
        pixmap.setDevicePixelRatio(ratio);
        painter->drawPixmap(target, pixmap, QRectF(pixmap.rect()));
        return;
    }
    QImage image =
        IconCatalog::tinted(IconCatalog::icon(QStringLiteral("app.fill")), pixels, QColor::fromRgbF(1, 1, 1, 0.55f));
    image.setDevicePixelRatio(ratio);
    painter->drawImage(target, image);
}

}  // namespace tessaphone::app
