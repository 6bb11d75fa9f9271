// The console's meter work per frame for eight strips: ballistics and, where something changed,
// the repaint of each meter's picture (what a StripMeter does at every tick of the frame clock).
#include "ui/MeterBallistics.h"
#include "console/MeterDrawing.h"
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

void EightMetersOneFrame(benchmark::State& state) {
    application();
    std::array<MeterState, kStrips> meters{};
    std::array<QImage, kStrips> pictures;
    for (auto& picture : pictures) {
        picture = QImage(120, 180, QImage::Format_ARGB32_Premultiplied);
    }
    const ThemePalette& palette = ThemeManager::shared().palette();
    // The backdrop is drawn once, as a meter keeps it.
    QImage backdrop(120, 180, QImage::Format_ARGB32_Premultiplied);
    backdrop.fill(Qt::transparent);
    {
        QPainter painter(&backdrop);
        drawMeterBackdrop(painter, backdrop.size(), palette);
    }
    double now = 0;
    for (auto& meter : meters) meter::restart(meter, now);
    for (auto _ : state) {
        now += 1.0 / 60.0;
        for (int i = 0; i < kStrips; ++i) {
            const float level = 0.3f + 0.3f * std::fabs(std::sin(static_cast<float>(now) * 3 + i));
            if (!meter::tick(meters[i], now, level, level * 0.7f, false)) continue;
            pictures[i].fill(Qt::transparent);
            QPainter painter(&pictures[i]);
            painter.drawImage(0, 0, backdrop);
            MeterPicture picture{meters[i].smoothLevel, meters[i].smoothRms, meters[i].peakLevel, false, i == 0};
            drawMeterLevels(painter, pictures[i].size(), picture, palette);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kStrips);
}
BENCHMARK(EightMetersOneFrame);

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
