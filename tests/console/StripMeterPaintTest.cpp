// The strip meter paints at every frame: its colours come from the theme without a read of the
// settings store (a file) per frame.

#include "console/MeterBank.h"
#include "console/StripMeter.h"
#include "control/InMemoryKeyValueStore.h"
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
    auto store = std::make_shared<control::InMemoryKeyValueStore>();
    store->setData(ThemeManager::choiceKey, "quillmere");
    control::KeyValueStore::setStandard(store);

    StripMeter meter;
    meter.setSize(QSizeF(40, 200));
    QImage canvas(40, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    constexpr int frames = 300;
    for (int frame = 0; frame < frames; ++frame) {
        meter.advance(frame / 60.0);
        meter.paint(&painter);
    }
    EXPECT_LE(store->dataReads(), 1) << "over " << frames << " frames";

    // A theme change repaints in the new colours, still without reading the store back.
    const QImage before = canvas.copy();
    ThemeManager::shared().setChoice(ThemeChoice::classic);
    meter.paint(&painter);
    EXPECT_NE(canvas, before);
    EXPECT_LE(store->dataReads(), 1);
    painter.end();
    control::KeyValueStore::setStandard(nullptr);
}

}  // namespace
}  // namespace tessaphone::app
