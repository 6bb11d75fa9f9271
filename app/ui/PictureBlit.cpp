#include "PictureBlit.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QTransform>

namespace tessaphone::app {

void blitPicture(QPainter& painter, const QImage& picture, QPoint at, const QRegion* clip,
                 const QTransform& windowToDevice) {
    if (picture.isNull()) return;
    const QTransform deviceToWindow = windowToDevice.inverted();
    const auto draw = [&] {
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
        painter.setClipRect(rect, Qt::ReplaceClip);
        draw();
    }
}

}  // namespace tessaphone::app
