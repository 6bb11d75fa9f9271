#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tessaphone::app {

// The mixer's main window. With a tray it is a frameless tool window of 360 × 520 that a click on
// the tray icon opens next to the icon (or the pointer) and that hides again when it loses focus
// or when the icon is clicked while it is open. Without a tray it is an ordinary window titled
// "Tessaphone", shown at start; closing it leaves the mixer running. QML knows the host of each
// engine as the singleton PopoverHost of Tessaphone.Shell.
class PopoverHost : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PopoverHost)
    QML_SINGLETON

    Q_PROPERTY(bool trayMode READ trayMode WRITE setTrayMode NOTIFY trayModeChanged)
    Q_PROPERTY(QQuickWindow* window READ window CONSTANT)

public:
    static constexpr int width = 360;
    static constexpr int height = 520;
    // A click on the icon that comes this soon after the window lost focus to that very click
    // closes it rather than opening it again.
    static constexpr int reopenGuardMs = 400;

    static PopoverHost* create(QQmlEngine* engine, QJSEngine*);
    static PopoverHost* of(QQmlEngine& engine);

    explicit PopoverHost(QQmlEngine& engine, QObject* parent = nullptr);
    ~PopoverHost() override;

    // Tray mode (the default) or the plain window used where no tray exists.
    bool trayMode() const { return trayMode_; }
    void setTrayMode(bool trayMode);
    QQuickWindow* window() const { return window_; }

    // A click on the tray icon, whose geometry on screen is `icon` (empty when unknown).
    Q_INVOKABLE void iconClicked(const QRect& icon);
    // Opens the window by the icon (tray mode) or as it is (plain window), and brings it forward.
    // Without the icon's geometry the last one known is used, else the pointer stands for it.
    Q_INVOKABLE void show(const QRect& icon = QRect());
    Q_INVOKABLE void hide();

signals:
    void trayModeChanged();

private:
    void onActiveChanged();

    QPointer<QQuickWindow> window_;
    QElapsedTimer hiddenByFocusLoss_;
    QRect lastIcon_;
    bool trayMode_ = true;
};

}  // namespace tessaphone::app
