// The strip meter draws at every frame that moves a bar: its colours come from the theme without a
// read of the settings store (a file) per frame.

#include "console/MeterBank.h"
#include "console/StripMeter.h"
#include "settings/InMemoryKeyValueStore.h"
#include "ui/ThemeManager.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tessaphone::app {
namespace {

QGuiApplication& application() {
    static int argc = 1;
    static char name[] = "tessaphone-console-tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

TEST(StripMeterPaint, FramesReadNoSettings) {
    application();
    auto store = std::make_shared<settings::InMemoryKeyValueStore>();
    store->setData(ThemeManager::choiceKey, "quillmere");
    ThemeManager::shared().useStore(store);

    StripMeter meter;
    meter.setSize(QSizeF(40, 200));
    meter.setPeak(0.8);
    meter.setRms(0.5);
    QImage canvas(40, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    constexpr int frames = 300;
    for (int frame = 0; frame < frames; ++frame) {
        meter.advance(frame / 60.0);
        paint(painter, meter.levelShapes());
    }
    EXPECT_LE(store->dataReads(), 1) << "over " << frames << " frames";

    // A theme change repaints in the new colours, still without reading the store back.
    const QImage before = canvas.copy();
    ThemeManager::shared().setChoice(ThemeChoice::classic);
    paint(painter, meter.levelShapes());
    EXPECT_NE(canvas, before);
    EXPECT_LE(store->dataReads(), 1);
    painter.end();
    ThemeManager::shared().useStore(nullptr);
}

// A meter `height` high that has been shown at time 0 and is fed `peak` and `rms`.
struct FedMeter {
    StripMeter meter;
    double now = 0;

    explicit FedMeter(double height) {
        application();
        meter.setSize(QSizeF(80, height));
        meter.restart(0);
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) meter.advance(now += 1.0 / 60);
    }
};

TEST(StripMeterFrames, ASettledLevelAsksForNoRedrawWhileItsValuesStillCreep) {
    FedMeter m(300);
    m.meter.setPeak(0.6);
    m.meter.setRms(0.4);
    m.frames(30);
    EXPECT_GT(m.meter.redraws(), 10) << "the rise is drawn";
    m.frames(90);
    const int redraws = m.meter.redraws();
    const double before = m.meter.smoothRms();
    m.frames(60);
    EXPECT_NE(m.meter.smoothRms(), before) << "the values still move";
    EXPECT_EQ(m.meter.redraws(), redraws) << "by less than a pixel";
    EXPECT_FALSE(m.meter.resting()) << "a level is there: the meter keeps ticking";
}

TEST(StripMeterFrames, RestsOnlyOnceSilentAndDark) {
    FedMeter m(300);
    EXPECT_TRUE(m.meter.resting()) << "a fresh meter without a level";
    m.meter.setPeak(0.8);
    EXPECT_FALSE(m.meter.resting());
    m.frames(60);
    m.meter.setPeak(0);
    EXPECT_FALSE(m.meter.resting()) << "silent but still lit";
    int frames = 0;
    while (!m.meter.resting() && frames < 1000) {
        m.frames(1);
        ++frames;
    }
    EXPECT_TRUE(m.meter.resting());
    EXPECT_LE(m.meter.smoothLevel() * 300, 1.0);
    EXPECT_LE(m.meter.peakLevel(), 0.01);
    // The hold line waits 1.2 s before it sinks.
    EXPECT_GT(frames, 72);
}

TEST(StripMeterFrames, AMutedMeterFallsBeforeItRests) {
    FedMeter m(300);
    m.meter.setPeak(0.8);
    m.frames(60);
    m.meter.setMuted(true);
    // Muted nothing is lit, but unmuting must not bring back bars that would have fallen.
    EXPECT_FALSE(m.meter.resting());
    m.frames(240);
    EXPECT_TRUE(m.meter.resting());
    m.meter.setMuted(false);
    EXPECT_FALSE(m.meter.resting()) << "a level is there again";
}

}  // namespace
}  // namespace tessaphone::app
