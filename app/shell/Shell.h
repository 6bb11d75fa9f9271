#pragma once

#include <QObject>
#include <QQmlApplicationEngine>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>
#include <vector>

#include "shell/CommandCenterRaiser.h"

class QQmlComponent;

namespace tessaphone::control {
class MixerViewModel;
}

namespace tessaphone::app {

class PopoverHost;
class WindowManager;

// The program's views around the one controller: the QML engine, the tray icon with the popover
// window (or the plain window where there is no tray), and the console, about and onboarding
// windows, which open on request only (the console also on the toggleCommandCenter
// notification). The controller must outlive the shell.
// The shell makes no window until the mixer window is first asked for (start(), popover()), so
// that it can be made before the renderer is chosen: meanwhile the mixer window's QML is compiled
// on Qt's loader thread (Qt Quick's plugins loaded, the views' types resolved), while the main
// thread restores the saved taps.
class Shell final : public QObject {
    Q_OBJECT

public:
    // `status` is the tray icon's tooltip.
    Shell(control::MixerViewModel& mixer, const QString& status);
    ~Shell() override;

    // Shows the tray icon, or where no tray exists the mixer window.
    void start();
    // Brings up the mixer window (another start of the program asked for it): in tray mode by
    // the icon, where the tray tells its place (else where the icon was last clicked, else by
    // the pointer).
    void showMixer();

    QQmlEngine& engine() { return engine_; }
    WindowManager& windows() { return *windows_; }
    // The mixer window's host; its window is made at the first call. Choose the renderer first.
    PopoverHost& popover();

private:
    QQmlApplicationEngine engine_;
    WindowManager* windows_ = nullptr;
    PopoverHost* popover_ = nullptr;
    std::unique_ptr<CommandCenterRaiser> raiser_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    std::vector<std::unique_ptr<QQmlComponent>> compiling_;
    QString status_;
};

}  // namespace tessaphone::app
