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

QSGSoftwareRenderLoop* softwareLoop(QQuickWindow& window) {
    QSGRenderLoop* loop = QQuickWindowPrivate::get(&window)->windowManager;
    if (!loop || !loop->inherits("QSGSoftwareRenderLoop")) return nullptr;
    return static_cast<QSGSoftwareRenderLoop*>(loop);
}

// The software renderer lets go of nothing while a window is hidden: neither its backing store (a
// full-size picture shared with the X server) nor its scene graph, whose nodes of the deleted
// content (with their pictures: a meter's backdrop, a rounded rectangle's cached pixmap and its
// painter) wait to be deleted at the window's next frame. Both go now, as they would if the window
// were deleted, and are made afresh when it is shown again. (The other render loops drop a hidden
// window's scene graph themselves, as the window asks.)
void dropSoftwareScene(QQuickWindow& window) {
    QSGSoftwareRenderLoop* loop = softwareLoop(window);
    if (!loop) return;
    QQuickWindowPrivate::get(&window)->cleanupNodesOnShutdown();
    delete loop->m_backingStores.take(&window);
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
    dropSoftwareScene(window);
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
