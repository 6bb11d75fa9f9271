#pragma once

#include "shell/AutostartEntry.h"
#include "shell/LaunchAtLogin.h"

#include <QObject>

#include <functional>

namespace tessaphone::control {
class MixerViewModel;
}

namespace tessaphone::app {

class SessionBusService;

// What ties the running mixer to the desktop once the controller exists: the shortcut actions'
// bridge, the launch-at-login switch with its real state, and a second start's request to show
// the popover. Mute-all on Super+Shift+M is the controller's own hot key and the console comes up
// through the shell's answer to toggleCommandCenter: nothing here listens to keys. Made before the
// windows, whose views use the launch-at-login switch. Main thread.
class DesktopIntegration : public QObject {
    Q_OBJECT
public:
    // `sessionBus` may be null (no single instance, no shortcut actions).
    DesktopIntegration(control::MixerViewModel& mixer, SessionBusService* sessionBus,
                       std::function<void()> showPopover, AutostartEntry autostart, QString executable,
                       QObject* parent = nullptr);
    ~DesktopIntegration() override;

private:
    LaunchAtLogin launchAtLogin_;
};

}  // namespace tessaphone::app
