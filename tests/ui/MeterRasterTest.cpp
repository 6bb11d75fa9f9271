// The meter raster draws what an antialiasing QPainter draws of the same shapes (the reference),
// within what antialiasing itself varies by, at any device scale and sub-pixel offset.
#include "ui/MeterRaster.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tessaphone::app {
namespace {

// Turns 0–255 channels and an alpha fraction into a QColor. For example, rgba(52, 199, 89, 0.12)
// gives about 0.204, 0.780 and 0.349 at 12% opacity.
QColor rgba(int r, int g, int b, double a) {
    return QColor::fromRgbF(r / 255.f, g / 255.f, b / 255.f, static_cast<float>(a));
}

// A lit console bar as the console draws it: glow, gradient fill, sheen, cap, and a hold line.
MeterShapes litBar(double top) {
    // The lit column is 14 wide from x 24.3 and ends at y 180, so a larger top makes it shorter.
    // Top 30 gives a height of 150, and top 170 gives 10.
    const QRectF lit(24.3, top, 14, 180 - top);
    return {
        MeterShape::capsule(lit.adjusted(-3, -3, 3, 3), rgba(52, 199, 89, 0.12)),
        MeterShape::capsule(lit, false,
                            {{0.0, rgba(255, 69, 58, 1)},
                             {0.25, rgba(255, 159, 10, 1)},
                             {0.45, rgba(10, 132, 255, 0.9)},
                             {1.0, rgba(52, 199, 89, 1)}}),
        MeterShape::capsule(
            QRectF(lit.center().x() - 2.45 - 3.5, lit.top(), 4.9, lit.height()), true,
            {{0.0, rgba(255, 255, 255, 0)}, {0.33, rgba(255, 255, 255, 0.12)}, {1.0, rgba(255, 255, 255, 0)}}),
        MeterShape::rounded(QRectF(lit.left(), lit.top() - 4, 14, 8), 7, 4, false,
                            {{0.0, rgba(255, 255, 255, 0.45)}, {0.5, rgba(52, 199, 89, 0.7)}, {1.0, rgba(52, 199, 89, 0)}}),
        MeterShape::rounded(QRectF(22.6, top - 20.5, 33, 6), 3, 3, rgba(10, 132, 255, 0.25)),
        MeterShape::rounded(QRectF(24.6, top - 18.5, 29, 2), 1, 1, rgba(10, 132, 255, 1)),
    };
}

// The mixer window's small meter: a track with a thin outline and a lying gradient fill.
MeterShapes rowMeter() {
    const QRectF track(3.5, 4, 90, 6);
    return {
        MeterShape::capsule(track, rgba(255, 255, 255, 0.04)),
        MeterShape::capsuleOutline(track.adjusted(0.25, 0.25, -0.25, -0.25), rgba(255, 255, 255, 0.6), 0.5),
        MeterShape::capsule(QRectF(track.left(), track.top(), 57.2, 6), true,
                            {{0.0, rgba(52, 199, 89, 1)}, {0.5, rgba(255, 214, 10, 1)}, {1.0, rgba(255, 69, 58, 1)}}),
    };
}

// Builds the expected image by painting the same shapes through paint() into a transparent
// premultiplied image of the test's size, under the same device transform.
QImage reference(const MeterShapes& shapes, QSize size, const QTransform& toDevice) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setTransform(toDevice);
    paint(painter, shapes);
    return image;
}

// The raster's picture covers only area(), so it is drawn at that area's top-left into a
// transparent image the size of the reference. That lets compare() match the two pixel by pixel; a
// failed draw is reported but still produces an image.
QImage rastered(const MeterShapes& shapes, QSize size, const QTransform& toDevice) {
    MeterRaster raster;
    EXPECT_TRUE(raster.draw(shapes, toDevice));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.drawImage(raster.area().topLeft(), raster.picture());
    return image;
}

struct Difference {
    int largest = 0;  // in 1/255 of a channel
    double mean = 0;  // over the pixels either picture covers
};

// Walks the dimensions of `a` and reads `b` at the same coordinates, so both images must be the
// same size. Each pixel counts its largest channel gap. For example, equal colours with alphas 200
// and 190 give 10.
Difference compare(const QImage& a, const QImage& b) {
    Difference d;
    long covered = 0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // Pixels that neither image touches are skipped, so the mean is taken over drawn
            // pixels only and is not diluted by empty background.
            if (qAlpha(p) == 0 && qAlpha(q) == 0) continue;
            ++covered;
            const int most = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                       std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            d.largest = std::max(d.largest, most);
            sum += most;
        }
    }
    // When neither picture covers any pixel the mean stays 0 instead of dividing by zero.
    d.mean = covered ? sum / static_cast<double>(covered) : 0;
    return d;
}

TEST(MeterRaster, DrawsWhatAnAntialiasingPainterDraws) {
    struct Case {
        const char* what;
        MeterShapes shapes;
        QSize size;
        QTransform toDevice;
    };
    // At scale 2 the image is doubled to 160×400, so the bar covers the same fraction of it. The
    // sub-pixel case pairs a fractional top with a fractional translation.
    const Case cases[] = {
        {"a tall lit bar", litBar(30), QSize(80, 200), QTransform()},
        {"a short lit bar", litBar(170), QSize(80, 200), QTransform()},
        {"at a sub-pixel offset", litBar(90.4), QSize(80, 200), QTransform::fromTranslate(0.4, 0.7)},
        {"at twice the scale", litBar(60), QSize(160, 400), QTransform::fromScale(2, 2)},
        {"the mixer window's meter", rowMeter(), QSize(100, 14), QTransform()},
    };
    for (const Case& c : cases) {
        const Difference d = compare(rastered(c.shapes, c.size, c.toDevice), reference(c.shapes, c.size, c.toDevice));
        // Antialiased corner pixels differ by how their coverage is estimated (by under a fifth);
        // the rest agrees to rounding.
        EXPECT_LE(d.largest, 48) << c.what;
        // A mean of 2 out of 255 bounds the typical pixel, while 48 allows the few corner pixels.
        EXPECT_LE(d.mean, 2.0) << c.what;
    }
}

TEST(MeterRaster, DrawsOnlyItsShapesBounds) {
    MeterRaster raster;
    ASSERT_TRUE(raster.draw(litBar(100), QTransform::fromTranslate(10, 20)));
    // The area is the pixel-aligned bounding box of all the shapes. The glow's left edge is 24.3 −
    // 3 + 10 = 31.3, giving column 31. The hold line's right edge is 22.6 + 33 + 10 = 65.6, giving
    // last column 65. Its top is 100 − 20.5 + 20 = 99.5, giving row 99. The glow's bottom is 183 +
    // 20 = 203, giving last row 202.
    EXPECT_EQ(raster.area(), QRect(QPoint(10 + 21, 20 + 79), QPoint(10 + 55, 20 + 182)));
    EXPECT_EQ(raster.picture().size(), raster.area().size());

    // An empty shape list still counts as a successful draw, leaving an empty area and a null
    // picture.
    ASSERT_TRUE(raster.draw({}, QTransform()));
    EXPECT_TRUE(raster.area().isEmpty());
    EXPECT_TRUE(raster.picture().isNull());

    QTransform turned;
    turned.rotate(90);
    // A rotation is refused: draw returns false instead of rasterizing.
    EXPECT_FALSE(raster.draw(litBar(100), turned)) << "only scales and moves are drawn";
}

}  // namespace
}  // namespace tessaphone::app
