// The console's meter work per frame for eight strips with moving levels: ballistics and, where
// a bar moved, the new picture of its lit parts. Side by side: the shapes painted into an image
// (what a painted item does, before its upload), and the same shapes turned into the triangles of
// the scene-graph node a StripMeter updates, and rasterised as the software renderer's meter node does.
#include "ui/MeterBallistics.h"
#include "ui/MeterRaster.h"
#include "console/MeterDrawing.h"
#include "ui/MeterShape.h"
#include "ui/ThemeManager.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <array>
#include <cmath>

namespace {

using namespace tessaphone::app;

constexpr int kStrips = 8;

QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(argc, argv);
    return app;
}

// The levels of strip `i` at time `now`: always moving.
float movingLevel(double now, int i) {
    return 0.3f + 0.3f * std::fabs(std::sin(static_cast<float>(now) * 3 + static_cast<float>(i)));
}

template <typename Draw>
void eightMeters(benchmark::State& state, Draw draw, QSizeF size = QSizeF(120, 180)) {
    application();
    std::array<MeterState, kStrips> meters{};
    const ThemePalette& palette = ThemeManager::shared().palette();
    MeterShapes shapes;
    double now = 0;
    for (auto& meter : meters) meter::restart(meter, now);
    for (auto _ : state) {
        now += 1.0 / 60.0;
        for (int i = 0; i < kStrips; ++i) {
            const float level = movingLevel(now, i);
            if (!meter::tick(meters[i], now, level, level * 0.7f, false)) continue;
            shapes.clear();
            const MeterPicture picture{meters[i].smoothLevel, meters[i].smoothRms, meters[i].peakLevel, false, i == 0};
            meterLevelShapes(size, picture, palette, shapes);
            draw(i, shapes);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kStrips);
}

void EightMetersOneFramePainted(benchmark::State& state) {
    application();
    std::array<QImage, kStrips> pictures;
    for (auto& picture : pictures) picture = QImage(120, 180, QImage::Format_ARGB32_Premultiplied);
    // The backdrop is drawn once, as a meter keeps it.
    QImage backdrop(120, 180, QImage::Format_ARGB32_Premultiplied);
    backdrop.fill(Qt::transparent);
    {
        QPainter painter(&backdrop);
        drawMeterBackdrop(painter, backdrop.size(), ThemeManager::shared().palette());
    }
    eightMeters(state, [&](int i, const MeterShapes& shapes) {
        pictures[i].fill(Qt::transparent);
        QPainter painter(&pictures[i]);
        painter.drawImage(0, 0, backdrop);
        paint(painter, shapes);
    });
}
BENCHMARK(EightMetersOneFramePainted);

void EightMetersOneFrameTessellated(benchmark::State& state) {
    std::vector<QSGGeometry::ColoredPoint2D> vertices;
    eightMeters(state, [&](int, const MeterShapes& shapes) {
        vertices.clear();
        tessellate(shapes, 1.0, vertices);
        benchmark::DoNotOptimize(vertices.data());
    });
}
BENCHMARK(EightMetersOneFrameTessellated);

// As tall as a strip's meter in a console filling a 1600 × 1000 screen.
void EightTallMetersOneFrameRasterised(benchmark::State& state) {
    std::array<MeterRaster, kStrips> rasters;
    eightMeters(
        state,
        [&](int i, const MeterShapes& shapes) {
            rasters[i].draw(shapes, QTransform());
            benchmark::DoNotOptimize(rasters[i].picture().constBits());
        },
        QSizeF(120, 380));
}
BENCHMARK(EightTallMetersOneFrameRasterised);

void EightIdleMetersOneFrame(benchmark::State& state) {
    std::array<MeterState, kStrips> meters{};
    double now = 0;
    for (auto& meter : meters) meter::restart(meter, now);
    for (auto _ : state) {
        now += 0.1;
        for (auto& meter : meters) benchmark::DoNotOptimize(meter::tick(meter, now, 0, 0, false));
    }
    state.SetItemsProcessed(state.iterations() * kStrips);
}
BENCHMARK(EightIdleMetersOneFrame);

}  // namespace
