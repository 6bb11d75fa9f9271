/*
 * Builds meter shapes and renders them two ways: as coloured triangles for the scene graph, or
 * through QPainter. A shape is a rounded rectangle with a one-axis gradient or an outline.
 * Tessellation walks each shape's edge as one closed loop of points with outward normals. A fill
 * becomes a core shrunk by half a pixel plus a one-pixel fringe fading to transparent. An outline
 * becomes a tent of alpha across the edge line. Vertex colours are premultiplied to match the
 * painter's blending.
 */
#include "MeterShape.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessaphone::app {

namespace {

// Segments of a quarter of a rounded corner.
constexpr int kCornerSegments = 8;

using Vertex = QSGGeometry::ColoredPoint2D;

MeterShape make(const QRectF& rect, double radiusX, double radiusY, bool horizontal,
                std::initializer_list<MeterShape::Stop> stops) {
    MeterShape shape;
    shape.rect = rect;
    // Radii are clamped to between 0 and half the side, so a radius of 20 on a 10-wide rect
    // becomes 5; a rect with negative size gets 0.
    shape.radiusX = std::clamp(radiusX, 0.0, std::max(0.0, rect.width() / 2));
    shape.radiusY = std::clamp(radiusY, 0.0, std::max(0.0, rect.height() / 2));
    shape.horizontal = horizontal;
    for (const MeterShape::Stop& stop : stops) {
        // Stops beyond maxStops are dropped; the rest keep the order given.
        if (shape.stopCount == MeterShape::maxStops) break;
        shape.stops[shape.stopCount++] = stop;
    }
    return shape;
}

double capsuleRadius(const QRectF& rect) { return std::min(rect.width(), rect.height()) / 2; }

Vertex vertex(double x, double y, const QColor& colour, double alphaScale = 1) {
    // Colour channels are premultiplied by the alpha after alphaScale, then clamped and rounded to
    // 0…255; alphaScale 0 gives a fully transparent vertex.
    const double a = std::clamp(colour.alphaF() * alphaScale, 0.0, 1.0);
    const auto channel = [a](float c) { return static_cast<uchar>(std::lround(std::clamp(c * a, 0.0, 1.0) * 255)); };
    Vertex v;
    v.set(static_cast<float>(x), static_cast<float>(y), channel(colour.redF()), channel(colour.greenF()),
          channel(colour.blueF()), static_cast<uchar>(std::lround(a * 255)));
    return v;
}

// A point of a shape's edge in the shape's own frame: `u` across the gradient, `v` along it,
// with the outward normal there.
struct EdgePoint {
    double u, v;
    double nu, nv;
};

// The edge of a rounded rectangle spanning u0…u1 across and v0…v1 along, with corner radii ru
// (across) and rv (along), sampled at the corners and at every `cuts` position along it; as one
// closed loop: down the near side, then back up the far side.
void edgeLoop(double u0, double u1, double v0, double v1, double ru, double rv, const std::vector<double>& cuts,
              std::vector<EdgePoint>& loop) {
    // Scratch kept per thread (each window's scene graph may have its own render thread).
    thread_local std::vector<double> vs;
    vs.clear();
    // Each corner quarter is sampled at kCornerSegments + 1 evenly spaced angles, measured from v0
    // at the start and mirrored from v1 at the end; with rv 0 these all collapse onto v0 and v1.
    for (int i = 0; i <= kCornerSegments; ++i) {
        const double angle = std::numbers::pi / 2 * i / kCornerSegments;
        vs.push_back(v0 + rv * (1 - std::cos(angle)));
        vs.push_back(v1 - rv * (1 - std::cos(angle)));
    }
    for (double cut : cuts) {
        if (cut > v0 && cut < v1) vs.push_back(cut);
    }
    std::sort(vs.begin(), vs.end());
    // Merging positions closer than 1e-6 keeps a cut that lands on a corner sample from making a
    // zero-length band.
    vs.erase(std::unique(vs.begin(), vs.end(), [](double a, double b) { return std::abs(a - b) < 1e-6; }), vs.end());

    const std::size_t first = loop.size();
    for (double v : vs) {
        double inset = 0;
        double centreV = v;
        // Positions inside a corner's span take that arc's centre; elsewhere centreV stays v, so
        // the point lies on the straight side with normal (−1, 0).
        if (rv > 0 && v < v0 + rv) centreV = v0 + rv;
        if (rv > 0 && v > v1 - rv) centreV = v1 - rv;
        double nu = -1;
        double nv = 0;
        if (centreV != v) {
            // d is the along offset from the corner centre as a share of rv; with ru 4 and d 0.6,
            // across is 0.8 and the inset is 0.8.
            const double d = std::clamp((v - centreV) / rv, -1.0, 1.0);
            const double across = std::sqrt(1 - d * d);
            inset = ru * (1 - across);
            // The ellipse's normal at that point.
            nu = -across / std::max(ru, 1e-9);
            nv = d / std::max(rv, 1e-9);
            // Unit length, so offsetting by `pixel` moves exactly one pixel outward.
            const double length = std::hypot(nu, nv);
            nu /= length;
            nv /= length;
        }
        loop.push_back({u0 + inset, v, nu, nv});
    }
    const std::size_t nearCount = loop.size() - first;
    // The far side repeats the near side in reverse order with the across part of the normal
    // flipped, so near index i and far index count − 1 − i share one v.
    for (std::size_t i = 0; i < nearCount; ++i) {
        const EdgePoint& near = loop[first + nearCount - 1 - i];
        loop.push_back({u1 - (near.u - u0), near.v, -near.nu, near.nv});
    }
}

// Maps the shape's (u, v) frame to x and y: v runs along x for horizontal gradients, along y
// otherwise.
struct Frame {
    bool horizontal;
    double x(double u, double v) const { return horizontal ? v : u; }
    double y(double u, double v) const { return horizontal ? u : v; }
};

void appendQuad(std::vector<Vertex>& out, const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d) {
    // Two triangles, a-b-c and a-c-d, so the four corners must be given in order around the quad.
    out.insert(out.end(), {a, b, c, a, c, d});
}

void tessellateFill(const MeterShape& shape, double pixel, std::vector<Vertex>& out) {
    const Frame frame{shape.horizontal};
    const QRectF& r = shape.rect;
    const double u0 = shape.horizontal ? r.top() : r.left();
    const double u1 = shape.horizontal ? r.bottom() : r.right();
    const double v0 = shape.horizontal ? r.left() : r.top();
    const double v1 = shape.horizontal ? r.right() : r.bottom();
    const double ru = shape.horizontal ? shape.radiusY : shape.radiusX;
    const double rv = shape.horizontal ? shape.radiusX : shape.radiusY;
    const double length = v1 - v0;
    // The filled core ends half a pixel inside the edge; the fringe reaches half a pixel beyond.
    const double half = pixel / 2;
    // The core shrinks by half a pixel but never past the middle, so a shape thinner than a pixel
    // gets a zero-width core rather than an inverted one.
    const double cu0 = std::min(u0 + half, (u0 + u1) / 2);
    const double cu1 = std::max(u1 - half, (u0 + u1) / 2);
    const double cv0 = std::min(v0 + half, (v0 + v1) / 2);
    const double cv1 = std::max(v1 - half, (v0 + v1) / 2);
    const double cru = std::clamp(ru - half, 0.0, (cu1 - cu0) / 2);
    const double crv = std::clamp(rv - half, 0.0, (cv1 - cv0) / 2);

    thread_local std::vector<double> cuts;
    thread_local std::vector<EdgePoint> loop;
    thread_local std::vector<Vertex> inner;
    thread_local std::vector<Vertex> outer;
    cuts.clear();
    loop.clear();
    inner.clear();
    outer.clear();
    // A loop point at each stop's position makes the linear blending between vertices pass through
    // every stop's colour.
    for (int i = 0; i < shape.stopCount; ++i) cuts.push_back(v0 + shape.stops[i].first * length);
    edgeLoop(cu0, cu1, cv0, cv1, cru, crv, cuts, loop);
    for (const EdgePoint& p : loop) {
        inner.push_back(vertex(frame.x(p.u, p.v), frame.y(p.u, p.v), shape.colourAt(length > 0 ? (p.v - v0) / length : 0)));
        // The fringe's outer ring lies one pixel out along the normal and is transparent, so
        // coverage fades over about a pixel across the edge.
        const double u = p.u + p.nu * pixel;
        const double v = p.v + p.nv * pixel;
        outer.push_back(vertex(frame.x(u, v), frame.y(u, v), Qt::transparent));
    }

    // The core, row by row between the near and the far side.
    const std::size_t count = loop.size();
    // Each quad spans the shape across at one band between two consecutive v positions; count / 2
    // − 1 bands in all.
    for (std::size_t i = 0; i + 1 < count / 2; ++i) {
        appendQuad(out, inner[i], inner[count - 1 - i], inner[count - 2 - i], inner[i + 1]);
    }
    // The fringe all around.
    for (std::size_t i = 0; i < count; ++i) {
        // The wrap joins the last point back to the first, closing the ring.
        const std::size_t j = (i + 1) % count;
        appendQuad(out, inner[i], inner[j], outer[j], outer[i]);
    }
}

void tessellateOutline(const MeterShape& shape, double pixel, std::vector<Vertex>& out) {
    const QRectF& r = shape.rect;
    thread_local std::vector<EdgePoint> loop;
    loop.clear();
    // No cuts, since an outline takes a single colour; the rect goes in unswapped, so u is x and v
    // is y.
    edgeLoop(r.left(), r.right(), r.top(), r.bottom(), shape.radiusX, shape.radiusY, {}, loop);
    // A line thinner than a pixel is drawn a pixel wide at the strength that covers as much.
    const double half = (shape.outline + pixel) / 2;
    const QColor colour = shape.colourAt(0);
    // Outline 0.5 at pixel 1 gives half 0.75 and strength ≈ 0.67, so strength × half equals the
    // line width while that width is at most a pixel.
    const double strength = std::min(1.0, shape.outline / half);
    const Frame frame{false};
    const auto at = [&](const EdgePoint& p, double offset, double alpha) {
        return vertex(frame.x(p.u + p.nu * offset, p.v + p.nv * offset), frame.y(p.u + p.nu * offset, p.v + p.nv * offset),
                      colour, alpha);
    };
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const EdgePoint& a = loop[i];
        const EdgePoint& b = loop[(i + 1) % loop.size()];
        // Alpha 0 at half inside the edge, full strength on the edge, 0 again at half outside.
        appendQuad(out, at(a, -half, 0), at(b, -half, 0), at(b, 0, strength), at(a, 0, strength));
        appendQuad(out, at(a, 0, strength), at(b, 0, strength), at(b, half, 0), at(a, half, 0));
    }
}

}  // namespace

MeterShape MeterShape::capsule(const QRectF& rect, const QColor& colour) {
    return make(rect, capsuleRadius(rect), capsuleRadius(rect), false, {{0.0, colour}});
}

MeterShape MeterShape::rounded(const QRectF& rect, double radiusX, double radiusY, const QColor& colour) {
    return make(rect, radiusX, radiusY, false, {{0.0, colour}});
}

MeterShape MeterShape::capsule(const QRectF& rect, bool horizontal, std::initializer_list<Stop> stops) {
    return make(rect, capsuleRadius(rect), capsuleRadius(rect), horizontal, stops);
}

MeterShape MeterShape::rounded(const QRectF& rect, double radiusX, double radiusY, bool horizontal,
                               std::initializer_list<Stop> stops) {
    return make(rect, radiusX, radiusY, horizontal, stops);
}

MeterShape MeterShape::capsuleOutline(const QRectF& rect, const QColor& colour, double width) {
    MeterShape shape = capsule(rect, colour);
    // A width above 0 is what makes tessellate and paint treat the shape as an outline.
    shape.outline = width;
    return shape;
}

QColor MeterShape::colourAt(double t) const {
    if (stopCount == 0) return Qt::transparent;
    // Positions before the first stop or after the last take that stop's colour unchanged.
    if (t <= stops[0].first) return stops[0].second;
    for (int i = 1; i < stopCount; ++i) {
        const auto& [at, colour] = stops[i];
        if (t > at) continue;
        const auto& [fromAt, from] = stops[i - 1];
        // Stops at the same position jump straight to the later colour.
        const double k = at > fromAt ? (t - fromAt) / (at - fromAt) : 1;
        // Premultiplied, as the painter's gradients and the interpolation between vertices blend.
        const double alpha = from.alphaF() + (colour.alphaF() - from.alphaF()) * k;
        // Returning early on zero alpha avoids dividing by it below.
        if (alpha <= 0) return Qt::transparent;
        const auto mix = [&](float a, float b) {
            // Mixed premultiplied, then divided back by the mixed alpha: opaque red to fully
            // transparent at k 0.5 gives alpha 0.5 with red still 1, not a darkened red.
            return static_cast<float>((a * from.alphaF() + (b * colour.alphaF() - a * from.alphaF()) * k) / alpha);
        };
        return QColor::fromRgbF(mix(from.redF(), colour.redF()), mix(from.greenF(), colour.greenF()),
                                mix(from.blueF(), colour.blueF()), static_cast<float>(alpha));
    }
    return stops[stopCount - 1].second;
}

// pixel is one device pixel in the shapes' units and sets every fringe width; triangles are
// appended in shape order, later over earlier.
void tessellate(const MeterShapes& shapes, double pixel, std::vector<QSGGeometry::ColoredPoint2D>& out) {
    for (const MeterShape& shape : shapes) {
        if (shape.rect.width() <= 0 || shape.rect.height() <= 0) continue;
        if (shape.outline > 0) {
            tessellateOutline(shape, pixel, out);
        } else {
            tessellateFill(shape, pixel, out);
        }
    }
}

void paint(QPainter& painter, const MeterShapes& shapes) {
    painter.setRenderHint(QPainter::Antialiasing);
    for (const MeterShape& shape : shapes) {
        if (shape.rect.width() <= 0 || shape.rect.height() <= 0) continue;
        if (shape.outline > 0) {
            painter.setPen(QPen(shape.colourAt(0), shape.outline));
            painter.setBrush(Qt::NoBrush);
        } else if (shape.stopCount > 1) {
            const QRectF& r = shape.rect;
            // The axis runs from the rect's top-left to its top-right or bottom-left, so stop
            // positions 0…1 span its width or height.
            QLinearGradient gradient(r.topLeft(), shape.horizontal ? r.topRight() : r.bottomLeft());
            for (int i = 0; i < shape.stopCount; ++i) gradient.setColorAt(shape.stops[i].first, shape.stops[i].second);
            painter.setPen(Qt::NoPen);
            painter.setBrush(gradient);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(shape.colourAt(0));
        }
        painter.drawRoundedRect(shape.rect, shape.radiusX, shape.radiusY);
    }
}

QRectF bounds(const MeterShapes& shapes) {
    QRectF area;
    for (const MeterShape& shape : shapes)
        area |= shape.rect.adjusted(-shape.outline, -shape.outline, shape.outline, shape.outline);
    return area;
}

}  // namespace tessaphone::app
