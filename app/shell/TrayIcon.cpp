/*
 * Builds the tray icon from one speaker symbol at six sizes, each a white symbol over a black
 * outline made by stamping the dark symbol at eight offsets.
 */
#include "TrayIcon.h"

#include "ui/IconCatalog.h"

#include <QPainter>

#include <algorithm>

namespace tessaphone::app {

QIcon TrayIcon::icon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(image(size)));
    return icon;
}

QImage TrayIcon::image(int size) {
    // The outline is one pixel per 16 pixels of size, at least one: 16 gives 1 and 48 gives 3.
    const int outline = std::max(1, size / 16);
    // The symbol is inset by the outline on every side so that the shifted copies stay inside the
    // square: 48 gives 42.
    const QSize inner(size - 2 * outline, size - 2 * outline);
    const QIcon symbol = IconCatalog::icon(QStringLiteral("speaker.wave.2.fill"));
    const QImage dark = IconCatalog::tinted(symbol, inner, Qt::black);
    // The outline: the symbol in black, moved by the outline's width in eight directions.
    QImage ring(size, size, QImage::Format_ARGB32_Premultiplied);
    ring.fill(Qt::transparent);
    {
        QPainter painter(&ring);
        for (int dy = -outline; dy <= outline; dy += outline)
            for (int dx = -outline; dx <= outline; dx += outline)
                if (dx != 0 || dy != 0) painter.drawImage(outline + dx, outline + dy, dark);
    }
    QImage result(size, size, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    // The outline is drawn at 0.8 opacity, and the white symbol goes over it fully opaque.
    painter.setOpacity(0.8);
    painter.drawImage(0, 0, ring);
    painter.setOpacity(1);
    painter.drawImage(outline, outline, IconCatalog::tinted(symbol, inner, Qt::white));
    return result;
}

}  // namespace tessaphone::app
