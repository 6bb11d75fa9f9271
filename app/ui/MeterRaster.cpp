#include "MeterRaster.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tessaphone::app {

namespace {

// Premultiplied red, green, blue, alpha: a vector of four, which GCC and Clang compute lane by lane
// in one instruction where the machine has one.
using Pixel = float __attribute__((vector_size(16)));
using PixelInts = int __attribute__((vector_size(16)));

Pixel premultiplied(const QColor& colour) {
    const float a = colour.alphaF();
    return Pixel{colour.redF() * a, colour.greenF() * a, colour.blueF() * a, a};
}

// The gradient's premultiplied colour at t, interpolated between its premultiplied stops (as
// MeterShape::colourAt and the painter's gradients blend).
Pixel gradientAt(const MeterShape& shape, const std::array<Pixel, MeterShape::maxStops>& stops, double t) {
    if (shape.stopCount == 0) return Pixel{};
    if (t <= shape.stops[0].first) return stops[0];
    for (std::size_t i = 1; i < static_cast<std::size_t>(shape.stopCount); ++i) {
        const double at = shape.stops[i].first;
        if (t > at) continue;
        const double from = shape.stops[i - 1].first;
        const auto k = static_cast<float>(at > from ? (t - from) / (at - from) : 1);
        return stops[i - 1] + (stops[i] - stops[i - 1]) * k;
    }
    return stops[static_cast<std::size_t>(shape.stopCount - 1)];
}

// How much of the pixel span [p, p + 1] lies inside [from, to].
float overlap(int p, double from, double to) {
    return static_cast<float>(std::clamp(std::min(p + 1.0, to) - std::max(static_cast<double>(p), from), 0.0, 1.0));
}

// A rounded rectangle in device pixels.
struct Box {
    double left, top, right, bottom;
    double rx, ry;
    // Worked out once: a corner pixel would otherwise divide by them four times.
    double inverseRx2 = rx > 0 ? 1 / (rx * rx) : 0;
    double inverseRy2 = ry > 0 ? 1 / (ry * ry) : 0;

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
        const double gx = dx * inverseRx2;
        const double gy = dy * inverseRy2;
        const double f = dx * gx + dy * gy - 1;
        // No overflow to guard against here: hypot's care costs more than the rest of the pixel.
        const double gradient = 2 * std::sqrt(gx * gx + gy * gy);
        if (gradient < 1e-9) return box;
        const double inside = std::clamp(0.5 - f / gradient, 0.0, 1.0);
        return std::min(box, static_cast<float>(inside));
    }
    // Whether row y (column x) crosses a corner's height (width).
    bool cornerRow(int y) const { return rx > 0 && ry > 0 && (y + 0.5 < top + ry || y + 0.5 > bottom - ry); }
    bool cornerColumn(int x) const { return rx > 0 && ry > 0 && (x + 0.5 < left + rx || x + 0.5 > right - rx); }
};

struct Canvas {
    std::vector<Pixel>& pixels;
    QRect area;

    Pixel& at(int x, int y) {
        return pixels[static_cast<std::size_t>((y - area.top()) * area.width() + (x - area.left()))];
    }
};

void blend(Pixel& dst, const Pixel& colour, float coverage) {
    const float keep = 1 - colour[3] * coverage;
    dst = colour * coverage + dst * keep;
}

// Blends `colour` (one for the whole run, or one per pixel when `perPixel`) over `count` pixels
// at the coverages given. No branch per pixel, so that the compiler vectorises it: a coverage of
// 0 leaves a pixel as it was.
void blendRun(Pixel* row, const Pixel* colour, bool perPixel, const float* coverage, float scale, int count) {
    if (perPixel) {
        for (int i = 0; i < count; ++i) blend(row[i], colour[i], coverage[i] * scale);
    } else {
        const Pixel c = *colour;
        for (int i = 0; i < count; ++i) blend(row[i], c, coverage[i] * scale);
    }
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
    const Box box{r.left(),
                  r.top(),
                  r.right(),
                  r.bottom(),
                  shape.radiusX * std::abs(toDevice.m11()),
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
    std::array<Pixel, MeterShape::maxStops> stops{};
    for (int i = 0; i < shape.stopCount; ++i)
        stops[static_cast<std::size_t>(i)] = premultiplied(shape.stops[static_cast<std::size_t>(i)].second);
    for (int i = 0; i < count; ++i) {
        const double t = length > 0 ? std::clamp((first + i + 0.5 - start) / length, 0.0, 1.0) : 0;
        colours[static_cast<std::size_t>(i)] = gradientAt(shape, stops, t);
    }
    const auto coverage = [&](int x, int y) {
        const float c = outer.coverage(x, y);
        return shape.outline > 0 ? std::max(0.0f, c - inner.coverage(x, y)) : c;
    };

    // Pixels away from the corners are covered as their column's straight edges say, scaled by
    // their row's; only those under a corner need the ellipse.
    thread_local std::vector<float> straight;
    thread_local std::vector<char> cornerColumn;
    const int width = pixels.width();
    straight.resize(static_cast<std::size_t>(width));
    cornerColumn.resize(static_cast<std::size_t>(width));
    for (int i = 0; i < width; ++i) {
        const int x = pixels.left() + i;
        const float c = overlap(x, outer.left, outer.right);
        straight[static_cast<std::size_t>(i)] =
            shape.outline > 0 && !inner.empty() ? std::max(0.0f, c - overlap(x, inner.left, inner.right)) : c;
        cornerColumn[static_cast<std::size_t>(i)] = outer.cornerColumn(x) || (shape.outline > 0 && inner.cornerColumn(x));
    }
    // A row's coverage, where it is not a column's straight coverage times the row's.
    thread_local std::vector<float> rowCoverages;
    rowCoverages.resize(static_cast<std::size_t>(width));
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        // An outline's rows where the inner box does not cover the whole row are worked out
        // pixel by pixel, and so are the pixels of corner rows under a corner.
        const bool outlineEdgeRow = shape.outline > 0 && (inner.empty() || y < inner.top || y + 1 > inner.bottom);
        const bool cornerRow = outer.cornerRow(y) || (shape.outline > 0 && inner.cornerRow(y));
        const float rowCoverage = overlap(y, outer.top, outer.bottom) * strength;
        Pixel* row = &canvas.at(pixels.left(), y);
        const Pixel* colour = &colours[static_cast<std::size_t>(across ? 0 : y - first)];
        if (!outlineEdgeRow && !cornerRow) {
            blendRun(row, colour, across, straight.data(), rowCoverage, width);
            continue;
        }
        for (int i = 0; i < width; ++i) {
            const auto at = static_cast<std::size_t>(i);
            rowCoverages[at] =
                outlineEdgeRow || cornerColumn[at] ? coverage(pixels.left() + i, y) * strength : straight[at] * rowCoverage;
        }
        blendRun(row, colour, across, rowCoverages.data(), 1.0f, width);
    }
}

// A premultiplied pixel in 8 bits a channel, rounded, no colour channel above alpha.
QRgb packed(const Pixel& p) {
    const Pixel scaled = p * 255.0f + 0.5f;
    const PixelInts v = __builtin_convertvector(scaled, PixelInts);
    const int a = std::min(v[3], 255);
    const auto channel = [a](int value) { return static_cast<unsigned>(std::min(value, a)); };
    return (static_cast<unsigned>(a) << 24) | (channel(v[0]) << 16) | (channel(v[1]) << 8) | channel(v[2]);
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
        for (int x = 0; x < area_.width(); ++x) line[x] = packed(source[x]);
    }
    return true;
}

QImage MeterRaster::picture() const {
    if (area_.isEmpty()) return {};
    return QImage(canvas_.constBits(), area_.width(), area_.height(), canvas_.bytesPerLine(),
                  QImage::Format_ARGB32_Premultiplied);
}

}  // namespace tessaphone::app
