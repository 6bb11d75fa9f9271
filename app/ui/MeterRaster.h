#pragma once

#include "MeterShape.h"

#include <QImage>
#include <QRect>
#include <QTransform>

namespace tessaphone::app {

// Draws meter shapes into a picture of device pixels with plain loops, without a QPainter: a
// meter's shapes are axis-aligned rounded rectangles with gradients along one axis, so most rows
// of a shape share one coverage profile and one colour, and a frame costs a few thousand pixel
// blends. (QPainter's antialiased gradient fills split every tall shape over Qt's thread pool,
// where the hand-off costs more than the pixels.)
class MeterRaster {
public:
    // Draws `shapes` as `toDevice` (a scale and a translation) places them in device pixels.
    // Returns false, drawing nothing, for any other transform.
    bool draw(const MeterShapes& shapes, const QTransform& toDevice);

    // The device pixels drawn, and the picture of exactly those (premultiplied; it shares the
    // raster's memory and holds until the next draw).
    QRect area() const { return area_; }
    QImage picture() const;

private:
    QImage canvas_;
    QRect area_;
};

}  // namespace tessaphone::app
