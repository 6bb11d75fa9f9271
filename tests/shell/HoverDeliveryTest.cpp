// Hover with the pointer at rest over a window whose content changes at every frame (as meters
// do): Qt Quick's own habit re-sends hover at each frame; a window of the program gets hover only
// when the pointer moves, and once when a list stops scrolling under it.
#include "shell/HoverDelivery.h"

#include "support/QtTestApp.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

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

    // The window of `scene`, made by `engine`, hover on pointer moves only, shown; null when it
    // cannot be made.
    static std::unique_ptr<QQuickWindow> shownOnPointerMovesOnly(QQmlEngine& engine, const char* scene) {
        QQmlComponent component(&engine);
        component.setData(scene, QUrl());
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
        if (!window) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        HoverDelivery::onPointerMovesOnly(*window);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }
};

TEST_F(HoverDeliveryTest, aRestingPointerGetsNoHoverWhileTheContentChanges) {
    EXPECT_GT(hoverMovesAtRest(false), 0) << "Qt Quick no longer re-sends hover at each frame: this test shows nothing";
    EXPECT_EQ(hoverMovesAtRest(true), 0);
}

TEST_F(HoverDeliveryTest, aMovingPointerStillGetsHover) {
    QQmlEngine engine;
    const std::unique_ptr<QQuickWindow> window = shownOnPointerMovesOnly(engine, kScene);
    ASSERT_TRUE(window);
    for (int x = 10; x <= 50; x += 10) QTest::mouseMove(window.get(), QPoint(x, 50));
    EXPECT_TRUE(control::testing::runEventsUntil([&] { return window->property("hoverMoves").toInt() >= 3; }))
        << window->property("hoverMoves").toInt();
}

// Rows of 20 points that each know whether the pointer is over them.
constexpr const char* kList = R"(
import QtQuick
Window {
    width: 200; height: 100
    property alias list: list
    ListView {
        id: list
        anchors.fill: parent
        model: 40
        delegate: Rectangle {
            required property int index
            objectName: "row" + index
            width: 200; height: 20
            property bool hovered: hover.hovered
            HoverHandler { id: hover }
        }
    }
}
)";

// The rows that show hover, by index.
std::vector<int> hoveredRows(QQuickWindow& window) {
    auto* list = window.property("list").value<QQuickItem*>();
    std::vector<int> rows;
    for (QQuickItem* row : list->property("contentItem").value<QQuickItem*>()->childItems())
        if (row->property("hovered").toBool()) rows.push_back(row->property("index").toInt());
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST_F(HoverDeliveryTest, aListThatScrollsUnderARestingPointerHoversTheRowNowUnderIt) {
    QQmlEngine engine;
    const std::unique_ptr<QQuickWindow> window = shownOnPointerMovesOnly(engine, kList);
    ASSERT_TRUE(window);
    for (int x = 10; x <= 50; x += 10) QTest::mouseMove(window.get(), QPoint(x, 30));
    ASSERT_TRUE(control::testing::runEventsUntil([&] { return hoveredRows(*window) == std::vector<int>{1}; }))
        << ::testing::PrintToString(hoveredRows(*window));

    // Three steps of the wheel a moment apart, the pointer where it was.
    auto* list = window->property("list").value<QQuickItem*>();
    for (int step = 0; step < 3; ++step) {
        QWheelEvent wheel(QPointF(50, 30), window->mapToGlobal(QPointF(50, 30)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(window.get(), &wheel);
        QTest::qWait(60);
    }
    ASSERT_TRUE(control::testing::runEventsUntil([&] {
        return list->property("contentY").toReal() > 20 && !list->property("moving").toBool();
    })) << "the list did not scroll";
    const int under = static_cast<int>((list->property("contentY").toReal() + 30) / 20);
    EXPECT_TRUE(control::testing::runEventsUntil([&] { return hoveredRows(*window) == std::vector<int>{under}; }))
        << "row " << under << " is under the pointer; hovered: " << ::testing::PrintToString(hoveredRows(*window));
}

}  // namespace
}  // namespace tessaphone::app
