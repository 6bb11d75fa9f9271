#include "ClosedWindowRelease.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QEvent>
#include <QPixmapCache>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <private/qquickpixmapcache_p.h>
#include <private/qquickwindow_p.h>
#include <private/qsgsoftwarerenderloop_p.h>

#include <malloc.h>

namespace tessaphone::app {

namespace {

// The software renderer keeps each window's backing store (a full-size picture shared with the
// X server) from the window's first showing until the window is deleted, also while it is
// hidden. Let go, it is made afresh when the window is shown again.
void dropBackingStore(QQuickWindow& window) {
    QSGRenderLoop* loop = QQuickWindowPrivate::get(&window)->windowManager;
    if (!loop || !loop->inherits("QSGSoftwareRenderLoop")) return;
    delete static_cast<QSGSoftwareRenderLoop*>(loop)->m_backingStores.take(&window);
}

}  // namespace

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
    dropBackingStore(window);
    // The garbage holds the view's component (the window lets go of it as it closes); once it is
    // deleted, nothing keeps the view's compiled types.
    engine.collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    engine.trimComponentCache();
    // Images and icons drawn for the content; what a shown window still uses stays.
    QQuickPixmap::purgeCache();
    QPixmapCache::clear();
    malloc_trim(0);
}

}  // namespace tessaphone::app
