/*
 * Checks how meter shapes are tessellated into coloured triangle lists. Their area, weighted by
 * opacity, must match the rounded rectangle within 2%. No vertex may lie more than about half a
 * pixel outside the shape's rect. Gradients must interpolate premultiplied, clamp outside 0..1 and
 * place vertices at their stops. An outline thinner than a pixel must keep its width times length
 * in coverage.
 */
#include "ui/MeterShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tessaphone::app {
namespace {

using Vertex = QSGGeometry::ColoredPoint2D;

// The area the triangles cover, each weighted by its mean opacity: what the eye sees of them.
double coveredArea(const std::vector<Vertex>& vertices) {
    double area = 0;
    for (std::size_t i = 0; i + 2 < vertices.size(); i += 3) {
        const Vertex& a = vertices[i];
        const Vertex& b = vertices[i + 1];
        const Vertex& c = vertices[i + 2];
        // Takes half the cross product as the triangle's area, weighted by the mean vertex alpha
        // over 255. A triangle (0,0), (2,0), (0,2) adds 2 when fully opaque and 1 at half alpha,
        // so a fading edge counts about half its area.
        const double size = std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
        area += size * (a.a + b.a + c.a) / (3.0 * 255);
    }
    return area;
}

TEST(MeterShape, TrianglesCoverTheRoundedShapeWithASoftEdge) {
    struct Case {
        const char* what;
        MeterShape shape;
        double area;
    };
    // A capsule 14 wide has radius 7, so its four corners remove (4 − π)·49. The 6-high lying
    // capsule uses radius 3, giving 9, and radius 1 gives 1.
    const double corner = 4 - std::numbers::pi;  // a square less its inscribed circle, per r²
    const Case cases[] = {
        {"capsule", MeterShape::capsule(QRectF(10, 20, 14, 100), Qt::red), 14 * 100 - corner * 49},
        {"lying capsule", MeterShape::capsule(QRectF(0, 0, 80, 6), true, {{0.0, Qt::green}, {1.0, Qt::red}}),
         80 * 6 - corner * 9},
        {"small radii", MeterShape::rounded(QRectF(5, 5, 29, 2), 1, 1, Qt::blue), 29 * 2 - corner * 1},
    };
    for (const Case& c : cases) {
        std::vector<Vertex> vertices;
        tessellate({c.shape}, 1.0, vertices);
        EXPECT_EQ(vertices.size() % 3, 0u) << c.what;
        EXPECT_NEAR(coveredArea(vertices), c.area, c.area * 0.02) << c.what;
        // The 0.51 slack lets the soft edge reach half a pixel outward at scale 1.0.
        const QRectF reach = c.shape.rect.adjusted(-0.51, -0.51, 0.51, 0.51);
        for (const Vertex& v : vertices) ASSERT_TRUE(reach.contains(v.x, v.y)) << c.what << " " << v.x << "," << v.y;
    }
}

TEST(MeterShape, GradientsBlendPremultipliedAndAreCutAtTheirStops) {
    const MeterShape fading = MeterShape::capsule(QRectF(0, 0, 10, 10), false, {{0.0, Qt::red}, {1.0, Qt::transparent}});
    const QColor middle = fading.colourAt(0.5);
    EXPECT_NEAR(middle.alphaF(), 0.5, 1e-4);
    EXPECT_NEAR(middle.redF(), 1.0, 1e-4) << "no darkening toward transparent black";
    EXPECT_EQ(fading.colourAt(-1), QColor(Qt::red));
    EXPECT_EQ(fading.colourAt(2).alpha(), 0);

    // A gradient with a stop in the middle has vertices there, so the colour is exact at the stop.
    const MeterShape bar =
        MeterShape::capsule(QRectF(0, 0, 10, 100), false, {{0.0, Qt::red}, {0.5, Qt::green}, {1.0, Qt::blue}});
    std::vector<Vertex> vertices;
    tessellate({bar}, 1.0, vertices);
    bool greenRow = false;
    // Looks for a vertex exactly at y 50, half of the height of 100, that is opaque pure green,
    // matching the 0.5 stop.
    for (const Vertex& v : vertices) greenRow |= std::abs(v.y - 50) < 1e-4 && v.g == 255 && v.r == 0 && v.a == 255;
    EXPECT_TRUE(greenRow);
}

TEST(MeterShape, AnOutlineThinnerThanAPixelKeepsItsStrength) {
    const MeterShape ring = MeterShape::capsuleOutline(QRectF(0, 0, 40, 8), Qt::white, 0.5);
    std::vector<Vertex> vertices;
    tessellate({ring}, 1.0, vertices);
    // Two straight sides of 40 − 8 plus two half circles of diameter 8 give the outline's length.
    // Times the 0.5 width this is the expected coverage, within 5%.
    const double perimeter = 2 * (40 - 8) + std::numbers::pi * 8;
    EXPECT_NEAR(coveredArea(vertices), perimeter * 0.5, perimeter * 0.5 * 0.05);
}

}  // namespace
}  // namespace tessaphone::app
