#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tessaphone::app {

class PopoverHost;

// The program's three ordinary windows, one of each, by identifier: "about" ("About Tessaphone"),
// "onboarding" ("Welcome to Tessaphone") and "command-center" ("Tessaphone Command Center").
// Opening one that exists brings it forward; nothing is opened at start. QML knows it as the
// singleton Windows of Tessaphone.Shell (one per engine): Windows.open("command-center").
class WindowManager : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Windows)
    QML_SINGLETON

public:
    static constexpr const char* about = "about";
    static constexpr const char* onboarding = "onboarding";
    static constexpr const char* commandCenter = "command-center";

    // The title of the window with that identifier; empty for an unknown one.
    static QString title(const QString& identifier);
    // The manager of `engine`'s windows.
    static WindowManager* create(QQmlEngine* engine, QJSEngine*);
    static WindowManager* of(QQmlEngine& engine);

    explicit WindowManager(QQmlEngine& engine, QObject* parent = nullptr);
    ~WindowManager() override;

    // Creates the window at its first opening (the console 960 × 640, every window centred on the
    // screen under the pointer), shows it and brings it forward, with the keyboard focus unless
    // `takeFocus` is false. An unknown identifier does nothing.
    Q_INVOKABLE void open(const QString& identifier, bool takeFocus = true);
    // Opens the introduction. Beside `mixer`'s tray window, while open, it opens without taking
    // the keyboard focus: the tray window hides when it loses the focus, and would flash away at
    // each opening while the introduction is pending. A click on the introduction gives it the
    // focus.
    void openOnboarding(const PopoverHost& mixer);
    // Shows a window that takes its size from its content (the update check's answer): laid out
    // first, so that it appears at its size, centred on the screen under the pointer.
    Q_INVOKABLE void present(QQuickWindow* window);
    // The window of that identifier, or null when it was never opened.
    Q_INVOKABLE QQuickWindow* window(const QString& identifier) const;

private:
    QQuickWindow* create(const QString& identifier);

    QQmlEngine& engine_;
    QHash<QString, QPointer<QQuickWindow>> windows_;
};

}  // namespace tessaphone::app
