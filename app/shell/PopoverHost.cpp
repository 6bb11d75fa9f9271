#include "platform/Log.h"

#include "PopoverHost.h"

#include "ClosedWindowRelease.h"
#include "HoverDelivery.h"
#include "PopoverPlacement.h"
#include "ShellModule.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>
#include <qpa/qwindowsysteminterface.h>

#include <utility>

namespace tessaphone::app {

PopoverHost* PopoverHost::create(QQmlEngine* engine, QJSEngine*) { return new PopoverHost(*engine); }

PopoverHost* PopoverHost::of(QQmlEngine& engine) {
    const int type = ShellModule::typeId(engine, "PopoverHost");
    return engine.singletonInstance<PopoverHost*>(type);
}

PopoverHost::PopoverHost(QQmlEngine& engine, QObject* parent) : QObject(parent) {
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tessaphone/Shell/PopoverWindow.qml")));
    QObject* made = component.create();
    window_ = qobject_cast<QQuickWindow*>(made);
    if (!window_) {
        platform::Log("appSetup")
            .error("Cannot create the popover window: %s", component.errorString().toUtf8().constData());
        delete made;
        return;
    }
    QQmlEngine::setObjectOwnership(window_, QQmlEngine::CppOwnership);
    ClosedWindowRelease::watch(*window_, engine);
    HoverDelivery::onPointerMovesOnly(*window_);
    window_->setTitle(QStringLiteral("Tessaphone"));
    window_->resize(width, height);
    connect(window_, &QWindow::activeChanged, this, &PopoverHost::onActiveChanged);
    connect(window_, &QWindow::visibleChanged, this, &PopoverHost::onVisibleChanged);
    setTrayMode(true);
}

PopoverHost::~PopoverHost() { delete window_.data(); }

void PopoverHost::setTrayMode(bool trayMode) {
    if (window_) {
        const bool wasVisible = window_->isVisible();
        if (wasVisible) window_->hide();
        window_->setFlags(trayMode ? Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint : Qt::Window);
        // The plain window keeps its size fixed like the popover's content.
        window_->setMinimumSize(QSize(width, height));
        window_->setMaximumSize(QSize(width, height));
        if (wasVisible) window_->show();
    }
    if (trayMode_ == trayMode) return;
    trayMode_ = trayMode;
    emit trayModeChanged();
}

void PopoverHost::iconClicked(const QRect& icon) {
    if (!window_) return;
    if (window_->isVisible()) {
        hide();
        return;
    }
    const std::optional<QPoint> hiddenAt = std::exchange(hiddenByFocusLossAt_, std::nullopt);
    if (hiddenAt && sinceFocusLossHide_.elapsed() <= hidingClickWithin.count() &&
        (QCursor::pos() - *hiddenAt).manhattanLength() <= clickSlop)
        return;
    show(icon);
}

void PopoverHost::show(const QRect& icon) {
    if (!window_) return;
    hiddenByFocusLossAt_.reset();
    if (!icon.isEmpty()) lastIcon_ = icon;
    if (!window_->isVisible()) window_->setProperty("open", true);
    // On Wayland a window cannot place itself: the compositor does.
    const bool placesItself = !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
    if (trayMode_ && placesItself) {
        const QPoint pointer = QCursor::pos();
        const QPoint anchor = lastIcon_.isEmpty() ? pointer : lastIcon_.center();
        QScreen* screen = QGuiApplication::screenAt(anchor);
        if (!screen) screen = QGuiApplication::primaryScreen();
        window_->setPosition(
            PopoverPlacement::place(lastIcon_, pointer, screen->availableGeometry(), QSize(width, height)));
    } else if (!trayMode_ && placesItself && plainWindowAt_ && !window_->isVisible() &&
               QGuiApplication::screenAt(QRect(*plainWindowAt_, window_->size()).center())) {
        // Back where the user left it: a window shown with no place of its own is placed anew
        // (centred) by Qt or the window manager.
        window_->setPosition(*plainWindowAt_);
    }
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void PopoverHost::hide() {
    if (!window_) return;
    const bool hadFocus = QGuiApplication::focusWindow() == window_;
    window_->hide();
    // The desktop reports the focus a hidden window lost only a moment later (Qt's X11 layer first
    // waits for the window that takes it). A showing that comes before that report, as a click on
    // the icon soon after Escape does on a busy machine, would take it for its own focus loss and
    // hide again. The hidden window gives the focus up now, as the desktop will report.
    if (hadFocus) {
        QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(
            nullptr, Qt::ActiveWindowFocusReason);
    }
}

void PopoverHost::onActiveChanged() {
    if (!trayMode_ || !window_ || window_->isActive() || !window_->isVisible()) return;
    hiddenByFocusLossAt_ = QCursor::pos();
    sinceFocusLossHide_.start();
    window_->hide();
}

void PopoverHost::onVisibleChanged(bool visible) {
    if (!visible && !trayMode_ && window_) plainWindowAt_ = window_->position();
}

}  // namespace tessaphone::app
