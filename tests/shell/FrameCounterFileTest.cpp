// The frame count a bench reads from a file: every frame of every Qt Quick window, none lost.
#include "shell/FrameCounterFile.h"

#include "support/QtTestApp.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace tessaphone::app {
namespace {

void frameCounterApplication() {
    static int argc = 1;
    static char name[] = "tessaphone-frame-counter-tests";
    static char* argv[] = {name, nullptr};
    if (QGuiApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    new QGuiApplication(argc, argv);
}

// A window whose content changes at every frame.
constexpr const char* kAnimatedWindow = R"(
import QtQuick
Window {
    width: 60; height: 40
    property int frames: 0
    Rectangle { width: 10 + frames % 40; height: 10; color: "white" }
    FrameAnimation { running: true; onTriggered: frames += 1 }
}
)";

std::uint64_t countIn(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return ~std::uint64_t{0};
    const QByteArray bytes = file.read(sizeof(std::uint64_t));
    std::uint64_t count = ~std::uint64_t{0};
    if (bytes.size() == sizeof count) std::memcpy(&count, bytes.constData(), sizeof count);
    return count;
}

TEST(FrameCounterFile, countsEveryFrameOfEveryWindow) {
    frameCounterApplication();
    QTemporaryDir dir;
    const QString path = dir.filePath("frames");
    FrameCounterFile counter(path);
    ASSERT_TRUE(counter.counting());
    EXPECT_EQ(countIn(path), 0u);

    QQmlEngine engine;
    std::uint64_t swapped = 0;
    {
        std::unique_ptr<QQuickWindow> windows[2];
        for (auto& window : windows) {
            QQmlComponent component(&engine);
            component.setData(kAnimatedWindow, QUrl());
            window.reset(qobject_cast<QQuickWindow*>(component.create()));
            ASSERT_TRUE(window) << component.errorString().toStdString();
            QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&swapped] { ++swapped; });
            window->show();
        }
        // A native surface made again: the window, hooked twice, still counts each frame once.
        windows[0]->destroy();
        windows[0]->show();
        // An animation counts its ticks, not its window's draws: on a loaded machine ticks pass
        // without a frame drawn, so the wait needs the swaps themselves.
        ASSERT_TRUE(control::testing::runEventsUntil([&] {
            return windows[0]->property("frames").toInt() >= 10 && windows[1]->property("frames").toInt() >= 10 &&
                   swapped >= 20;
        })) << swapped
            << " frames swapped";
    }
    EXPECT_EQ(countIn(path), swapped);
}

TEST(FrameCounterFile, countsNothingWhereTheFileCannotBeMade) {
    frameCounterApplication();
    QTemporaryDir dir;
    FrameCounterFile counter(dir.filePath("missing/frames"));
    EXPECT_FALSE(counter.counting());
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(kAnimatedWindow, QUrl());
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    ASSERT_TRUE(window) << component.errorString().toStdString();
    window->show();
    EXPECT_TRUE(control::testing::runEventsUntil([&] { return window->property("frames").toInt() >= 5; }));
}

}  // namespace
}  // namespace tessaphone::app
