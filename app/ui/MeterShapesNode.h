#pragma once

#include "MeterShape.h"

class QQuickItem;
class QSGNode;

namespace tessaphone::app {

// The scene-graph node of a meter's shapes. Where the scene graph renders through a graphics API
// the shapes become one node of vertex-coloured triangles; where it renders in software they are
// drawn into the window within the node's clip (a node clipped away entirely draws nothing):
// painted, or when they are tall rasterised into a picture of their bounds and blended in.
// Either way a change of the shapes touches this node alone.
//
//   QSGNode* Meter::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
//       return updateMeterShapesNode(old, this, shapes_);
//   }
QSGNode* updateMeterShapesNode(QSGNode* old, QQuickItem* item, const MeterShapes& shapes);

// The area (item coordinates) that the node of `shapes` draws in and, in software, repaints when
// they change: their bounds and a pixel of antialiasing around them.
QRectF meterShapesArea(const MeterShapes& shapes);

}  // namespace tessaphone::app
