#pragma once

#include <QColor>
#include <QRectF>
#include <QtQuick/QSGGeometry>

#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

class QPainter;

namespace tessaphone::app {

// One piece of a meter's picture: a rounded rectangle filled with a colour or a linear gradient
// that runs across it from edge to edge (top to bottom, or left to right), or outlined. Meters
// describe what they show as a list of these, and the list is drawn either as vertex-coloured
// triangles or with a QPainter.
struct MeterShape {
    using Stop = std::pair<double, QColor>;
    static constexpr int maxStops = 6;

    QRectF rect;
    double radiusX = 0;
    double radiusY = 0;
    bool horizontal = false;  // the gradient runs left to right (else top to bottom)
    std::array<Stop, maxStops> stops{};
    int stopCount = 0;
    double outline = 0;  // > 0: only the outline, this wide, centred on the edge

    // A capsule (radius half the smaller side) or rounded rectangle filled with one colour.
    static MeterShape capsule(const QRectF& rect, const QColor& colour);
    static MeterShape rounded(const QRectF& rect, double radiusX, double radiusY, const QColor& colour);
    // The same with a gradient; stops at 0 lie on the top (left) edge, at 1 on the bottom (right).
    static MeterShape capsule(const QRectF& rect, bool horizontal, std::initializer_list<Stop> stops);
    static MeterShape rounded(const QRectF& rect, double radiusX, double radiusY, bool horizontal,
                              std::initializer_list<Stop> stops);
    // The capsule's outline, `width` wide.
    static MeterShape capsuleOutline(const QRectF& rect, const QColor& colour, double width);

    // The colour at `t` (0…1 along the gradient), interpolated between unpremultiplied stops.
    QColor colourAt(double t) const;
};

using MeterShapes = std::vector<MeterShape>;

// Appends the shapes as triangles (premultiplied vertex colours), with an antialiasing fringe of
// one device pixel (`pixel` logical units) across every edge.
void tessellate(const MeterShapes& shapes, double pixel, std::vector<QSGGeometry::ColoredPoint2D>& out);

// Paints the shapes with an antialiasing painter.
void paint(QPainter& painter, const MeterShapes& shapes);

// The area the shapes cover.
QRectF bounds(const MeterShapes& shapes);

}  // namespace tessaphone::app
