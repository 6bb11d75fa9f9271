/*
 * Exposes the Activate method of the freedesktop Application interface on the session bus
 * service's object and forwards it to the service.
 */
#include "shell/ApplicationAdaptor.h"

#include "shell/SessionBusService.h"

namespace tessaphone::app {

ApplicationAdaptor::ApplicationAdaptor(SessionBusService* service) : QDBusAbstractAdaptor(service), service_(service) {}

// The platform data is ignored; any Activate call requests activation.
void ApplicationAdaptor::Activate(const QVariantMap&) { service_->requestActivation(); }

}  // namespace tessaphone::app
