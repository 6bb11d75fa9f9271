/*
 * Helpers for render nodes under the software renderer: one fetches the painter, and the other
 * copies a device-pixel picture into it one clip rectangle at a time.
 */
#include "PictureBlit.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QRegion>
#include <QTransform>

namespace tessaphone::app {

QPainter* softwarePainter(QQuickWindow* window) {
    auto* painter =
        static_cast<QPainter*>(window->rendererInterface()->getResource(window, QSGRendererInterface::PainterResource));
    if (painter) painter->resetTransform();
    return painter;
}

void blitPicture(QPainter& painter, const QImage& picture, QPoint at, const QRegion* clip,
                 const QTransform& windowToDevice) {
    if (picture.isNull()) return;
    const QTransform deviceToWindow = windowToDevice.inverted();
    const auto draw = [&] {
        // Cancelling the painter's window-to-device mapping leaves device pixels, so the picture
        // lands unscaled at `at`.
        painter.setWorldTransform(deviceToWindow);
        painter.drawImage(at, picture);
        painter.resetTransform();
    };
    painter.resetTransform();
    if (!clip) {
        draw();
        return;
    }
    for (const QRect& rect : *clip) {
        // The clip is set with the world transform reset, so its rectangles are read in window
        // coordinates.
        painter.setClipRect(rect, Qt::ReplaceClip);
        draw();
    }
}

}  // namespace tessaphone::app
