#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace tessaphone::app {

// The mixer's main window. With a tray it is a frameless tool window of 360 × 520 that a click on
// the tray icon opens next to the icon (or the pointer) and that hides again when it loses focus
// or when the icon is clicked while it is open. Without a tray it is an ordinary window titled
// "Tessaphone", shown at start and again where the user left it; closing it leaves the mixer
// running. QML knows the host of each engine as the singleton PopoverHost of Tessaphone.Shell.
class PopoverHost : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PopoverHost)
    QML_SINGLETON

    Q_PROPERTY(bool trayMode READ trayMode WRITE setTrayMode NOTIFY trayModeChanged)
    Q_PROPERTY(QQuickWindow* window READ window CONSTANT)

public:
    static constexpr int width = 360;
    static constexpr int height = 520;
    // How far the pointer may move during one click on the icon (a press and its release).
    static constexpr int clickSlop = 4;
    // How soon after a hide on losing the focus the tray may report the click that caused it. A
    // click reported later is the user's next one and opens the window.
    static constexpr std::chrono::milliseconds hidingClickWithin{500};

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
    void onVisibleChanged(bool visible);

    QPointer<QQuickWindow> window_;
    // Where the pointer was when the window last hid on losing the focus, and since when. A tray
    // may report a click on its icon after the focus loss that the click's press caused: a click
    // soon after, with the pointer still there, is that click, and leaves the window closed. The
    // next click or showing clears it.
    std::optional<QPoint> hiddenByFocusLossAt_;
    QElapsedTimer sinceFocusLossHide_;
    // Where the plain window was when it last hid.
    std::optional<QPoint> plainWindowAt_;
    QRect lastIcon_;
    bool trayMode_ = true;
};

}  // namespace tessaphone::app
