#include "ClosedWindowRelease.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPixmapCache>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <private/qquickpixmapcache_p.h>

#include <malloc.h>

namespace tessaphone::app {

void ClosedWindowRelease::watch(QQuickWindow& window, QQmlEngine& engine) {
    window.setPersistentSceneGraph(false);
    window.setPersistentGraphics(false);
    QPointer<QQmlEngine> guardedEngine(&engine);
    QObject::connect(&window, &QWindow::visibleChanged, &window, [&window, guardedEngine](bool visible) {
        if (visible) return;
        // After the hide has run its course: the content the Loader dropped is deleted later.
        QTimer::singleShot(0, &window, [&window, guardedEngine] {
            if (!window.isVisible() && guardedEngine) release(window, *guardedEngine);
        });
    });
}

void ClosedWindowRelease::release(QQuickWindow& window, QQmlEngine& engine) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    window.releaseResources();
    engine.collectGarbage();
    engine.trimComponentCache();
    // Images and icons drawn for the content; what a shown window still uses stays.
    QQuickPixmap::purgeCache();
    QPixmapCache::clear();
    malloc_trim(0);
}

}  // namespace tessaphone::app
