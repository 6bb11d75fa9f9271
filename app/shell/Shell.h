#pragma once

#include <QObject>
#include <QQmlApplicationEngine>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>

#include "shell/CommandCenterRaiser.h"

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
    PopoverHost& popover() { return *popover_; }

private:
    QQmlApplicationEngine engine_;
    WindowManager* windows_ = nullptr;
    PopoverHost* popover_ = nullptr;
    std::unique_ptr<CommandCenterRaiser> raiser_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    QString status_;
};

}  // namespace tessaphone::app
