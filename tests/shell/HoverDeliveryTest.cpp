// Hover with the pointer at rest over a window whose content changes at every frame (as meters
// do): Qt Quick's own habit re-sends hover at each frame; a window of the program gets hover only
// when the pointer moves.
#include "shell/HoverDelivery.h"

#include "support/QtTestApp.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tessaphone::app {
namespace {

QGuiApplication& offscreenGuiApplication() {
    static int argc = 1;
    static char name[] = "tessaphone-hover-tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

// A hover-enabled area under the pointer, and a bar beside it that changes at every frame.
constexpr const char* kScene = R"(
import QtQuick
Window {
    width: 200; height: 100
    property int hoverMoves: 0
    property int frames: 0
    Rectangle {
        width: 100; height: 100
        HoverHandler { onPointChanged: hoverMoves += 1 }
    }
    Rectangle {
        x: 120; width: 20; height: frames % 100
        color: "white"
    }
    FrameAnimation { running: true; onTriggered: frames += 1 }
}
)";

class HoverDeliveryTest : public ::testing::Test {
protected:
    HoverDeliveryTest() { offscreenGuiApplication(); }

    // Hover moves delivered while the pointer rests for 30 frames.
    int hoverMovesAtRest(bool onPointerMovesOnly) {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl());
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
        EXPECT_TRUE(window) << component.errorString().toStdString();
        if (!window) return -1;
        if (onPointerMovesOnly) HoverDelivery::onPointerMovesOnly(*window);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::mouseMove(window.get(), QPoint(50, 50));
        control::testing::runEventsUntil([&] { return window->property("hoverMoves").toInt() > 0; });
        const int movedAt = window->property("hoverMoves").toInt();
        const int from = window->property("frames").toInt();
        control::testing::runEventsUntil([&] { return window->property("frames").toInt() >= from + 30; });
        EXPECT_GE(window->property("frames").toInt(), from + 30) << "the content did not change at every frame";
        return window->property("hoverMoves").toInt() - movedAt;
    }
};

TEST_F(HoverDeliveryTest, aRestingPointerGetsNoHoverWhileTheContentChanges) {
    EXPECT_GT(hoverMovesAtRest(false), 0) << "Qt Quick no longer re-sends hover at each frame: this test shows nothing";
    EXPECT_EQ(hoverMovesAtRest(true), 0);
}

TEST_F(HoverDeliveryTest, aMovingPointerStillGetsHover) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(kScene, QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    HoverDelivery::onPointerMovesOnly(*window);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (int x = 10; x <= 50; x += 10) QTest::mouseMove(window.get(), QPoint(x, 50));
    EXPECT_TRUE(control::testing::runEventsUntil([&] { return window->property("hoverMoves").toInt() >= 3; }))
        << window->property("hoverMoves").toInt();
}

}  // namespace
}  // namespace tessaphone::app
