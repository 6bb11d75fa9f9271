/*
 * Sets up the QML engine, the window manager singleton and the console raiser at construction. It
 * also starts compiling the mixer window's QML on the loader thread, but makes the popover host
 * only at the first popover() call. start() then either shows the tray icon, whose primary clicks
 * go to the popover with the icon's geometry, or puts the popover in window mode and shows it.
 */
#include "platform/Log.h"

#include "Shell.h"

#include "PopoverHost.h"
#include "TrayIcon.h"
#include "WindowManager.h"
#include "control/MixerSingleton.h"
#include "control/MixerViewModel.h"
#include "ui/FrameTicker.h"

#include <QQmlComponent>

namespace tessaphone::app {

Shell::Shell(control::MixerViewModel& mixer, const QString& status) : status_(status) {
    MixerSingleton::setInstance(mixer);
    // The meters' clock steps with the level loop, right after the new levels.
    connect(&mixer, &control::MixerViewModel::levelTicked, &FrameTicker::shared(), &FrameTicker::pulse);
    engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
    windows_ = WindowManager::of(engine_);
    // Only compiled, not made: the loader thread's work is then ready when the window is.
    for (const char* file :
         {"qrc:/qt/qml/Tessaphone/Shell/PopoverWindow.qml", "qrc:/qt/qml/Tessaphone/Popover/AudioMixerPopover.qml"})
        compiling_.push_back(
            std::make_unique<QQmlComponent>(&engine_, QUrl(QString::fromLatin1(file)), QQmlComponent::Asynchronous));
    // Opens the console on each call and returns its window, which is null when the window could
    // not be created.
    raiser_ = std::make_unique<CommandCenterRaiser>([this]() -> QWindow* {
        windows_->open(WindowManager::commandCenter);
        return windows_->window(WindowManager::commandCenter);
    });
}

Shell::~Shell() = default;

PopoverHost& Shell::popover() {
    if (!popover_) popover_ = PopoverHost::of(engine_);
    return *popover_;
}

// The rectangle is empty when start found no tray.
void Shell::showMixer() { popover().show(tray_ ? tray_->geometry() : QRect()); }

void Shell::start() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        platform::Log("appSetup").info("No system tray: the mixer opens as a window");
        popover().setTrayMode(false);
        popover().show();
        return;
    }
    popover().setTrayMode(true);
    tray_ = std::make_unique<QSystemTrayIcon>(TrayIcon::icon());
    tray_->setToolTip(status_);
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a primary click is handled; context-menu, double and middle clicks are ignored.
        if (reason == QSystemTrayIcon::Trigger) popover().iconClicked(tray_->geometry());
    });
    tray_->show();
}

}  // namespace tessaphone::app
