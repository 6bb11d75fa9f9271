#include "platform/Log.h"

#include "Shell.h"

#include "PopoverHost.h"
#include "WindowManager.h"
#include "control/MixerViewModel.h"
#include "ui/FrameTicker.h"
#include "ui/IconCatalog.h"
#include "ui/MixerSingleton.h"

// Generated with the module: registers its QML types. The shell asks the engine for the module's
// singletons before any QML has imported it.
extern void qml_register_types_Tessaphone_Shell();

namespace tessaphone::app {

namespace {

// The tray shows the speaker symbol in white: panels are dark or take the icon as a mask.
QIcon trayIcon() {
    QIcon icon;
    const QIcon symbol = IconCatalog::icon(QStringLiteral("speaker.wave.2.fill"));
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(IconCatalog::tinted(symbol, QSize(size, size), Qt::white)));
    return icon;
}

}  // namespace

Shell::Shell(control::MixerViewModel& mixer, const QString& status) : status_(status) {
    registerMixerSingleton(mixer);
    // The meters' clock steps with the level loop, right after the new levels.
    connect(&mixer, &control::MixerViewModel::levelTicked, &FrameTicker::shared(), &FrameTicker::pulse);
    engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
    qml_register_types_Tessaphone_Shell();
    windows_ = WindowManager::of(engine_);
    popover_ = PopoverHost::of(engine_);
    raiser_ = std::make_unique<CommandCenterRaiser>([this]() -> QWindow* {
        windows_->open(WindowManager::commandCenter);
        return windows_->window(WindowManager::commandCenter);
    });
}

Shell::~Shell() = default;

void Shell::showMixer() { popover_->show(tray_ ? tray_->geometry() : QRect()); }

void Shell::start() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        platform::Log("appSetup").info("No system tray: the mixer opens as a window");
        popover_->setTrayMode(false);
        popover_->show();
        return;
    }
    popover_->setTrayMode(true);
    tray_ = std::make_unique<QSystemTrayIcon>(trayIcon());
    tray_->setToolTip(status_);
    connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) popover_->iconClicked(tray_->geometry());
    });
    tray_->show();
}

}  // namespace tessaphone::app
