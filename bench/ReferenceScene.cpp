// Not a Google Benchmark: bench/console-cpu runs it beside the program as the reference for what
// Qt Quick itself costs. A window of the maximised console's size, on the renderer the program
// would pick and with its frame pacing, shows ReferenceScene.qml: opaque cards and strips, and
// eight meters of plain Rectangles. Their bars follow the strip meters' ballistics, at the shared
// ticker's pace, on the raw levels the engine would publish for the bench's players (pink noise
// swelling over 6 to 13 seconds), and move only when a bar or the hold line moves by a pixel, as the
// console's meters redraw.
//   bench_ReferenceScene
#include "console/MeterDrawing.h"
#include "engine/RenderCallback.h"
#include "shell/FrameCounterFile.h"
#include "shell/QuickBackendChoice.h"
#include "support/TestSignal.h"
#include "ui/MeterBallistics.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace tessaphone;

namespace {

constexpr int kMeters = 8;
constexpr double kRate = 48000;
// The frames of one cycle of the bench's sound server (its quantum).
constexpr std::size_t kQuantum = 1024;
// The shared frame ticker's pace.
constexpr int kTickMs = 16;
// The meter's group in ReferenceScene.qml: the scale, the peak bar, the gap and the RMS bar.
constexpr double kGroupWidth = 53;

struct RawLevel {
    float peak = 0;
    float rms = 0;
};

// The raw levels the engine publishes for a player of `request`, one per cycle, over `seconds`
// (one swell; the noise then starts again): each cycle's peak and RMS, with the engine's peak
// decay and RMS smoothing.
std::vector<RawLevel> engineLevels(const std::string& request, double seconds) {
    testing::TestSignal signal(request, kRate);
    std::vector<RawLevel> levels(static_cast<std::size_t>(seconds * kRate / kQuantum));
    RawLevel held;
    for (RawLevel& level : levels) {
        float peak = 0;
        float squares = 0;
        for (std::size_t i = 0; i < kQuantum; ++i) {
            const float v = signal.next();
            peak = std::max(peak, std::fabs(v));
            squares += v * v;
        }
        const float rms = std::sqrt(squares / kQuantum);
        held.peak = std::max(peak, engine::render::kPeakDecay * held.peak);
        held.rms = engine::render::kRmsKeep * held.rms + engine::render::kRmsTake * rms;
        level = held;
    }
    return levels;
}

struct Meter {
    std::vector<RawLevel> levels;
    app::MeterState state;
    QQuickItem* wide = nullptr;
    QQuickItem* narrow = nullptr;
    QQuickItem* hold = nullptr;

    // In device pixels as the strip meter rounds them (the window's pixel ratio is 1).
    void show(double height) const {
        const app::MeterPixels lit = app::meterPixels(QSizeF(kGroupWidth, height), 1,
                                                      {state.smoothLevel, state.smoothRms, state.peakLevel, false, false});
        wide->setHeight(lit.wide);
        narrow->setHeight(lit.narrow);
        hold->setVisible(lit.hold >= 0);
        if (lit.hold >= 0) hold->setY(lit.hold - 1);
    }
};

// The item named `name` under `item` (delegates of a Repeater are its items' children, not its
// objects').
QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], app::QuickBackendChoice::probeArgument) == 0)
        return app::QuickBackendChoice::runProbe(argc, argv);
    QGuiApplication application(argc, argv);
    std::optional<app::FrameCounterFile> frameCounter;
    if (qEnvironmentVariableIsSet(app::FrameCounterFile::variable))
        frameCounter.emplace(qEnvironmentVariable(app::FrameCounterFile::variable));
    app::QuickBackendChoice backend;
    backend.apply();

    QQuickView view;
    view.setTitle(QStringLiteral("Reference scene"));
    view.setSource(QUrl(QStringLiteral("qrc:/ReferenceScene.qml")));
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError& error : view.errors()) std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return 1;
    }
    QQuickItem* scene = view.rootObject();
    const double height = scene->property("meterHeight").toDouble();

    // The bench's players: "noise:6" to "noise:13".
    std::array<Meter, kMeters> meters;
    for (int i = 0; i < kMeters; ++i) {
        Meter& meter = meters[static_cast<std::size_t>(i)];
        const int swell = 6 + i;
        meter.levels = engineLevels("noise:" + std::to_string(swell), swell);
        const QString n = QString::number(i);
        meter.wide = findItem(scene, QStringLiteral("wide") + n);
        meter.narrow = findItem(scene, QStringLiteral("narrow") + n);
        meter.hold = findItem(scene, QStringLiteral("hold") + n);
        if (!meter.wide || !meter.narrow || !meter.hold) {
            std::fprintf(stderr, "bench_ReferenceScene: no meter %d in the scene\n", i);
            return 1;
        }
    }

    QElapsedTimer clock;
    clock.start();
    for (Meter& meter : meters) app::meter::restart(meter.state, 0);
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double now = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        const auto cycle = static_cast<std::size_t>(now * kRate / kQuantum);
        for (Meter& meter : meters) {
            const RawLevel& level = meter.levels[cycle % meter.levels.size()];
            if (app::meter::tick(meter.state, now, level.peak, level.rms, false)) meter.show(height);
        }
    });
    ticker.start(kTickMs);

    view.setGeometry(0, 0, 1600, 1000);
    view.show();
    return QGuiApplication::exec();
}
