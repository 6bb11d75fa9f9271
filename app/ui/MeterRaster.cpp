#include "MeterRaster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tessaphone::app {

namespace {

using Pixel = std::array<float, 4>;  // premultiplied red, green, blue, alpha

Pixel premultiplied(const QColor& colour) {
    const float a = colour.alphaF();
    return {colour.redF() * a, colour.greenF() * a, colour.blueF() * a, a};
}

// How much of the pixel span [p, p + 1] lies inside [from, to].
float overlap(int p, double from, double to) {
    return static_cast<float>(std::clamp(std::min(p + 1.0, to) - std::max(static_cast<double>(p), from), 0.0, 1.0));
}

// A rounded rectangle in device pixels.
struct Box {
    double left, top, right, bottom;
    double rx, ry;

    Box grown(double by) const {
        return {left - by, top - by, right + by, bottom + by, std::max(0.0, rx + by), std::max(0.0, ry + by)};
    }
    bool empty() const { return right <= left || bottom <= top; }

    // The part of pixel (x, y) the box covers: exact along the straight edges, from the distance
    // to the ellipse in the corners.
    float coverage(int x, int y) const {
        if (empty()) return 0;
        const float box = overlap(x, left, right) * overlap(y, top, bottom);
        if (box <= 0 || rx <= 0 || ry <= 0) return box;
        const double px = x + 0.5;
        const double py = y + 0.5;
        const double cx = px < left + rx ? left + rx : px > right - rx ? right - rx : px;
        const double cy = py < top + ry ? top + ry : py > bottom - ry ? bottom - ry : py;
        if (cx == px || cy == py) return box;
        const double dx = px - cx;
        const double dy = py - cy;
        const double f = (dx * dx) / (rx * rx) + (dy * dy) / (ry * ry) - 1;
        const double gradient = 2 * std::hypot(dx / (rx * rx), dy / (ry * ry));
        if (gradient < 1e-9) return box;
        const double inside = std::clamp(0.5 - f / gradient, 0.0, 1.0);
        return std::min(box, static_cast<float>(inside));
    }
    // Whether row y crosses a corner (else every pixel of the row is covered as its column's
    // straight edge says).
    bool cornerRow(int y) const { return rx > 0 && ry > 0 && (y + 0.5 < top + ry || y + 0.5 > bottom - ry); }
};

struct Canvas {
    std::vector<Pixel>& pixels;
    QRect area;

    Pixel& at(int x, int y) { return pixels[static_cast<std::size_t>((y - area.top()) * area.width() + (x - area.left()))]; }
};

void blend(Pixel& dst, const Pixel& colour, float coverage) {
    const float keep = 1 - colour[3] * coverage;
    for (int c = 0; c < 4; ++c) dst[c] = colour[c] * coverage + dst[c] * keep;
}

// An outline is the ring between the box grown and shrunk by half the line's width; a line
// thinner than a device pixel is drawn a pixel wide at the strength that covers as much, as the
// painter draws it.
double halfLine(const MeterShape& shape, const QTransform& toDevice) {
    return shape.outline > 0 ? std::max(shape.outline * std::abs(toDevice.m11()), 1.0) / 2 : 0;
}

// The device pixels the shape touches.
QRect devicePixels(const MeterShape& shape, const QTransform& toDevice) {
    const double grow = halfLine(shape, toDevice);
    return toDevice.mapRect(shape.rect).adjusted(-grow, -grow, grow, grow).toAlignedRect();
}

void drawShape(const MeterShape& shape, const QTransform& toDevice, Canvas& canvas) {
    const QRectF r = toDevice.mapRect(shape.rect);
    const Box box{r.left(), r.top(), r.right(), r.bottom(), shape.radiusX * std::abs(toDevice.m11()),
                  shape.radiusY * std::abs(toDevice.m22())};
    const double lineWidth = shape.outline * std::abs(toDevice.m11());
    const double half = halfLine(shape, toDevice);
    const float strength = shape.outline > 0 ? static_cast<float>(std::min(lineWidth, 1.0)) : 1.0f;
    const Box outer = shape.outline > 0 ? box.grown(half) : box;
    const Box inner = shape.outline > 0 ? box.grown(-half) : Box{0, 0, 0, 0, 0, 0};
    const QRect pixels = devicePixels(shape, toDevice).intersected(canvas.area);
    if (pixels.isEmpty()) return;

    // The gradient's colour along its axis, one per row or column (at pixel centres).
    thread_local std::vector<Pixel> colours;
    const bool across = shape.horizontal;
    const int first = across ? pixels.left() : pixels.top();
    const int count = across ? pixels.width() : pixels.height();
    const double start = across ? r.left() : r.top();
    const double length = across ? r.width() : r.height();
    colours.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = length > 0 ? (first + i + 0.5 - start) / length : 0;
        colours[static_cast<std::size_t>(i)] = premultiplied(shape.colourAt(std::clamp(t, 0.0, 1.0)));
    }
    const auto colourAt = [&](int x, int y) -> const Pixel& {
        return colours[static_cast<std::size_t>(across ? x - first : y - first)];
    };
    const auto coverage = [&](int x, int y) {
        const float c = outer.coverage(x, y);
        return shape.outline > 0 ? std::max(0.0f, c - inner.coverage(x, y)) : c;
    };

    // Rows away from the corners share the coverage of one such row, scaled by their own.
    thread_local std::vector<float> straight;
    straight.resize(static_cast<std::size_t>(pixels.width()));
    for (int x = pixels.left(); x <= pixels.right(); ++x) {
        const float c = overlap(x, outer.left, outer.right);
        straight[static_cast<std::size_t>(x - pixels.left())] =
            shape.outline > 0 && !inner.empty() ? std::max(0.0f, c - overlap(x, inner.left, inner.right)) : c;
    }
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        const bool plainRow = !outer.cornerRow(y) && (shape.outline <= 0 || (!inner.empty() && !inner.cornerRow(y) &&
                                                                             y >= inner.top && y + 1 <= inner.bottom));
        const float rowCoverage = overlap(y, outer.top, outer.bottom);
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const float c = plainRow ? straight[static_cast<std::size_t>(x - pixels.left())] * rowCoverage : coverage(x, y);
            if (c > 0) blend(canvas.at(x, y), colourAt(x, y), c * strength);
        }
    }
}

std::uint8_t channel(float value, std::uint8_t limit) {
    return static_cast<std::uint8_t>(std::min<long>(std::lround(value * 255), limit));
}

}  // namespace

bool MeterRaster::draw(const MeterShapes& shapes, const QTransform& toDevice) {
    area_ = QRect();
    if (toDevice.type() > QTransform::TxScale) return false;
    for (const MeterShape& shape : shapes) {
        if (shape.rect.width() <= 0 || shape.rect.height() <= 0) continue;
        area_ |= devicePixels(shape, toDevice);
    }
    if (area_.isEmpty()) return true;

    thread_local std::vector<Pixel> pixels;
    pixels.assign(static_cast<std::size_t>(area_.width()) * static_cast<std::size_t>(area_.height()), Pixel{});
    Canvas canvas{pixels, area_};
    for (const MeterShape& shape : shapes) {
        if (shape.rect.width() <= 0 || shape.rect.height() <= 0) continue;
        drawShape(shape, toDevice, canvas);
    }

    if (canvas_.width() < area_.width() || canvas_.height() < area_.height()) {
        canvas_ = QImage(std::max(canvas_.width(), area_.width()), std::max(canvas_.height(), area_.height()),
                         QImage::Format_ARGB32_Premultiplied);
    }
    for (int y = 0; y < area_.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(canvas_.scanLine(y));
        const Pixel* source = &pixels[static_cast<std::size_t>(y * area_.width())];
        for (int x = 0; x < area_.width(); ++x) {
            const Pixel& p = source[x];
            const std::uint8_t a = channel(p[3], 255);
            line[x] = qRgba(channel(p[0], a), channel(p[1], a), channel(p[2], a), a);
        }
    }
    return true;
}

QImage MeterRaster::picture() const {
    if (area_.isEmpty()) return {};
    return QImage(canvas_.constBits(), area_.width(), area_.height(), canvas_.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
}

}  // namespace tessaphone::app
