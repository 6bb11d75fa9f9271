/*
 * Connects the autostart entry to QML. The shell builds one instance, which registers itself in a
 * file-scope pointer that the QML singleton factory hands out. After each change to the entry, the
 * entry's actual state is copied into the controller's flag.
 */
#include "shell/LaunchAtLogin.h"

#include "control/MixerViewModel.h"
#include "platform/Log.h"

#include <QQmlEngine>

namespace tessaphone::app {

namespace {

LaunchAtLogin* currentLaunchAtLogin = nullptr;

}  // namespace

LaunchAtLogin::LaunchAtLogin(control::MixerViewModel& viewModel, AutostartEntry entry, QString executable, QObject* parent)
    : QObject(parent), viewModel_(&viewModel), entry_(std::move(entry)), executable_(std::move(executable)) {
    viewModel.setLaunchAtLogin(entry_.isEnabled());
    currentLaunchAtLogin = this;
}

LaunchAtLogin::~LaunchAtLogin() {
    // The pointer is cleared only if it still points here, so destroying an older instance does
    // not unregister a newer one.
    if (currentLaunchAtLogin == this) currentLaunchAtLogin = nullptr;
}

LaunchAtLogin* LaunchAtLogin::create(QQmlEngine*, QJSEngine*) {
    // CppOwnership keeps the QML engine from deleting an object that the shell owns.
    if (currentLaunchAtLogin) QQmlEngine::setObjectOwnership(currentLaunchAtLogin, QQmlEngine::CppOwnership);
    return currentLaunchAtLogin;
}

void LaunchAtLogin::setLaunchAtLogin(bool enabled) {
    const auto error = enabled ? entry_.enable(executable_) : entry_.disable();
    if (error) {
        static const platform::Log log("appSetup");
        log.error("Launch at login error: %s", error->toUtf8().constData());
    }
    // The flag is read back from the entry rather than taken from `enabled`, so a failed write
    // leaves the switch showing the real state.
    if (viewModel_) viewModel_->setLaunchAtLogin(entry_.isEnabled());
}

}  // namespace tessaphone::app
