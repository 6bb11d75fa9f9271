/*
 * Brings the console window forward whenever the default notification center posts the
 * command-center toggle name; other names are ignored.
 */
#include "shell/CommandCenterRaiser.h"

#include "control/MixerViewModel.h"
#include "control/NotificationCenter.h"

namespace tessaphone::app {

CommandCenterRaiser::CommandCenterRaiser(std::function<QWindow*()> openConsole, QObject* parent)
    : QObject(parent), openConsole_(std::move(openConsole)) {
    connect(&control::NotificationCenter::defaultCenter(), &control::NotificationCenter::posted, this,
            [this](const QString& name) {
                if (name == control::MixerViewModel::toggleCommandCenter()) bringUp();
            });
}

void CommandCenterRaiser::bringUp() {
    QWindow* console = openConsole_();
    // A null window means none could be opened, and nothing happens.
    if (!console) return;
    // The minimised state is cleared first so that showing and raising bring the window back
    // rather than leave it iconified.
    if (console->windowState() & Qt::WindowMinimized) console->setWindowState(Qt::WindowNoState);
    console->show();
    console->raise();
    console->requestActivate();
}

}  // namespace tessaphone::app
