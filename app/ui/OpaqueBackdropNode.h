#pragma once

#include <QImage>
#include <QRectF>

class QQuickItem;
class QSGNode;

namespace tessaphone::app {

// For Qt Quick's software renderer: a node that paints, opaquely, a picture of exactly what the
// nodes beneath show in an area of its item. The renderer then leaves those nodes unpainted there
// when a translucent node above the area changes (a meter's bars, at every frame), where it would
// otherwise repaint every one of them under it: each a fill as tall as the area, which the raster
// engine hands to Qt's thread pool in pieces and waits for.
//
// `picture` covers `area` (item coordinates) in device pixels, at the window's pixel ratio; a null
// picture covers and paints nothing. While the node is drawn translucent (an opacity below 1
// above it) the nodes beneath are painted as usual, so it paints nothing either. Other renderers
// get no node (nullptr; `old` is deleted).
QSGNode* updateOpaqueBackdropNode(QSGNode* old, QQuickItem* item, const QImage& picture, const QRectF& area);

}  // namespace tessaphone::app
