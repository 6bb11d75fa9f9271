#pragma once

#include "shell/AutostartEntry.h"
#include "shell/CommandCenterRaiser.h"
#include "shell/LaunchAtLogin.h"

#include <QObject>
#include <QWindow>

#include <functional>

namespace tessaphone::control {
class MixerViewModel;
}

namespace tessaphone::app {

class SessionBusService;

// What ties the running mixer to the desktop once the controller exists: the shortcut actions'
// bridge, the launch-at-login switch with its real state, console raising on toggleCommandCenter
// and a second start's request to show the popover. Mute-all on Super+Shift+M is the controller's
// own hot key; nothing here listens to keys. Main thread.
class DesktopIntegration : public QObject {
    Q_OBJECT
public:
    struct Windows {
        std::function<QWindow*()> openConsole;  // opens the console (or returns the open one)
        std::function<void()> showPopover;
    };

    DesktopIntegration(control::MixerViewModel& mixer, SessionBusService* sessionBus, Windows windows,
                       AutostartEntry autostart, QString executable, QObject* parent = nullptr);
    ~DesktopIntegration() override;

private:
    LaunchAtLogin launchAtLogin_;
    CommandCenterRaiser commandCenterRaiser_;
};

}  // namespace tessaphone::app
