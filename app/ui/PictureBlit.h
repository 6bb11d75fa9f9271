#pragma once

#include <QPoint>

class QImage;
class QPainter;
class QQuickWindow;
class QRegion;
class QTransform;

namespace tessaphone::app {

// The painter with which Qt Quick's software renderer draws `window`, while it renders (in a render
// node's render()), its transform reset to the window's coordinates; none otherwise.
QPainter* softwarePainter(QQuickWindow* window);

// Draws `picture` (device pixels, unscaled) with its top left at device pixel `at` into the
// painter's window, inside `clip` (window coordinates; none: no limit), in the painter's
// composition mode. One clip rectangle at a time: an unscaled picture under a rectangular clip is
// one plain copy or blend per row, where under a clip of several rectangles the raster engine
// hands every tall picture to Qt's thread pool in pieces and waits for them.
void blitPicture(QPainter& painter, const QImage& picture, QPoint at, const QRegion* clip,
                 const QTransform& windowToDevice);

}  // namespace tessaphone::app
