// Before any Qt header: Log.h declares a member named like Qt's emit macro.
#include "platform/Log.h"

#include "shell/DesktopIntegration.h"

#include "control/MixerViewModel.h"
#include "shell/SessionBusService.h"
#include "shell/TessaphoneIntentBridge.h"

namespace tessaphone::app {

// The launch-at-login switch is built from the mixer, the autostart entry and the executable path
// before the body runs.
DesktopIntegration::DesktopIntegration(control::MixerViewModel& mixer, SessionBusService* sessionBus,
                                       std::function<void()> showPopover, AutostartEntry autostart,
                                       QString executable, QObject* parent)
    : QObject(parent), launchAtLogin_(mixer, std::move(autostart), std::move(executable)) {
    // The bridge is given the mixer here and reset in the destructor, so it is live only while
    // this object exists.
    TessaphoneIntentBridge::init(&mixer);
    // Without a session bus the popover callback is simply dropped.
    if (sessionBus) connect(sessionBus, &SessionBusService::activationRequested, this, std::move(showPopover));
}

DesktopIntegration::~DesktopIntegration() { TessaphoneIntentBridge::reset(); }

}  // namespace tessaphone::app
