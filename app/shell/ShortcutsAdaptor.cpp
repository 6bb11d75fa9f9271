/*
 * Exposes the three shortcut actions as D-Bus methods, each passing its action's optional dialog
 * to the owning service's answer.
 */
#include "shell/ShortcutsAdaptor.h"

#include "shell/SessionBusService.h"
#include "shell/ShortcutActions.h"

namespace tessaphone::app {

// The adaptor is parented to the service, so it lives as long as the service does.
ShortcutsAdaptor::ShortcutsAdaptor(SessionBusService* service) : QDBusAbstractAdaptor(service), service_(service) {}

QString ShortcutsAdaptor::SetVolume(int volume) { return service_->answer(ShortcutActions::setVolume(volume)); }

QString ShortcutsAdaptor::ToggleMute() { return service_->answer(ShortcutActions::toggleMute()); }

QString ShortcutsAdaptor::ListAudioApps() { return service_->answer(ShortcutActions::listAudioApps()); }

}  // namespace tessaphone::app
