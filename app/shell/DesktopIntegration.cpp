// Before any Qt header: Log.h declares a member named like Qt's emit macro.
#include "platform/Log.h"

#include "shell/DesktopIntegration.h"

#include "control/MixerViewModel.h"
#include "shell/SessionBusService.h"
#include "shell/TessaphoneIntentBridge.h"

namespace tessaphone::app {

DesktopIntegration::DesktopIntegration(control::MixerViewModel& mixer, SessionBusService* sessionBus,
                                       Windows windows, AutostartEntry autostart, QString executable,
                                       QObject* parent)
    : QObject(parent),
      launchAtLogin_(mixer, std::move(autostart), std::move(executable)),
      commandCenterRaiser_(std::move(windows.openConsole)) {
    TessaphoneIntentBridge::init(&mixer);
    if (sessionBus && windows.showPopover)
        connect(sessionBus, &SessionBusService::activationRequested, this, std::move(windows.showPopover));
}

DesktopIntegration::~DesktopIntegration() { TessaphoneIntentBridge::reset(); }

}  // namespace tessaphone::app
