#include "platform/Log.h"

#include "WindowManager.h"

#include "ClosedWindowRelease.h"
#include "HoverDelivery.h"
#include "PopoverHost.h"
#include "ShellModule.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>

namespace tessaphone::app {

namespace {

const platform::Log& shellLog() {
    static const platform::Log log("appSetup");
    return log;
}

// Identifier → the QML file of its window in this module.
QString windowFile(const QString& identifier) {
    if (identifier == WindowManager::about) return QStringLiteral("AboutWindow.qml");
    if (identifier == WindowManager::onboarding) return QStringLiteral("OnboardingWindow.qml");
    if (identifier == WindowManager::commandCenter) return QStringLiteral("ConsoleWindow.qml");
    return {};
}

QScreen* screenUnderPointer() {
    if (QScreen* screen = QGuiApplication::screenAt(QCursor::pos())) return screen;
    return QGuiApplication::primaryScreen();
}

bool windowsPlaceThemselves() { return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland")); }

// Positioners and layouts work out their implicit size when they are polished, just before the
// first frame: a window bound to its content's size would be shown (and placed) before it has
// one. Polishing them now, innermost first, gives the content its size at once.
void layOutNow(QQuickItem& item) {
    const auto children = item.childItems();
    for (QQuickItem* child : children) layOutNow(*child);
    if (item.inherits("QQuickBasePositioner") || item.inherits("QQuickLayout")) item.ensurePolished();
}

void fitToContent(QQuickWindow& window) {
    // The root item takes the window's size only when the shown window is resized; until then the
    // content would be laid out zero wide. A size that changes re-flows the content: again until
    // it holds.
    for (int pass = 0; pass < 4; ++pass) {
        const QSize before = window.size();
        window.contentItem()->setSize(before);
        layOutNow(*window.contentItem());
        if (window.size() == before) return;
    }
}

void centre(QQuickWindow& window) {
    if (!windowsPlaceThemselves()) return;
    const QRect available = screenUnderPointer()->availableGeometry();
    window.setPosition(available.center() - QPoint(window.width() / 2, window.height() / 2));
}

}  // namespace

QString WindowManager::title(const QString& identifier) {
    if (identifier == about) return QStringLiteral("About Tessaphone");
    if (identifier == onboarding) return QStringLiteral("Welcome to Tessaphone");
    if (identifier == commandCenter) return QStringLiteral("Tessaphone Command Center");
    return {};
}

WindowManager* WindowManager::create(QQmlEngine* engine, QJSEngine*) { return new WindowManager(*engine); }

WindowManager* WindowManager::of(QQmlEngine& engine) {
    const int type = ShellModule::typeId(engine, "Windows");
    return engine.singletonInstance<WindowManager*>(type);
}

WindowManager::WindowManager(QQmlEngine& engine, QObject* parent) : QObject(parent), engine_(engine) {}

WindowManager::~WindowManager() {
    for (const auto& window : std::as_const(windows_)) delete window.data();
}

void WindowManager::open(const QString& identifier, bool takeFocus) {
    QQuickWindow* window = windows_.value(identifier);
    const bool first = !window;
    if (first) window = create(identifier);
    if (!window) return;
    if (!window->isVisible()) {
        window->setProperty("open", true);
        fitToContent(*window);
    }
    // Centred at its first opening, once its content has given it its size; later openings keep
    // where the user left it.
    if (first) centre(*window);
    // Asks the window manager, too, not to give the window the focus (Qt's X11 layer shows it with
    // a user time of 0).
    window->setProperty("_q_showWithoutActivating", !takeFocus);
    window->show();
    window->raise();
    if (takeFocus) window->requestActivate();
}

void WindowManager::openOnboarding(const PopoverHost& mixer) {
    const bool besideTrayWindow = mixer.trayMode() && mixer.window() && mixer.window()->isVisible();
    open(QString::fromLatin1(onboarding), !besideTrayWindow);
}

void WindowManager::present(QQuickWindow* window) {
    if (!window) return;
    if (!window->isVisible()) {
        fitToContent(*window);
        centre(*window);
    }
    window->show();
    window->raise();
    window->requestActivate();
}

QQuickWindow* WindowManager::window(const QString& identifier) const { return windows_.value(identifier); }

QQuickWindow* WindowManager::create(const QString& identifier) {
    const QString file = windowFile(identifier);
    if (file.isEmpty()) return nullptr;
    QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/qt/qml/Tessaphone/Shell/") + file));
    QObject* made = component.create();
    auto* window = qobject_cast<QQuickWindow*>(made);
    if (!window) {
        shellLog().error("Cannot create the %s window: %s", identifier.toUtf8().constData(),
                         component.errorString().toUtf8().constData());
        delete made;
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    ClosedWindowRelease::watch(*window, engine_);
    HoverDelivery::onPointerMovesOnly(*window);
    window->setTitle(title(identifier));
    window->setObjectName(identifier);
    windows_.insert(identifier, window);
    return window;
}

}  // namespace tessaphone::app
