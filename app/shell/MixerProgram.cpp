/*
 * Builds the program's parts in member declaration order, using bool members initialised by helper
 * calls to run setup steps between them. It wires the quit from the views and the revealing of
 * files, and it ends the taps before any member is torn down.
 */
#include "platform/Log.h"

#include "MixerProgram.h"

#include "crash/CrashReporter.h"
#include "filemanager/FileManagerReveal.h"
#include "hotkeys/HotkeyManager.h"
#include "shell/BuildInfo.h"
#include "shell/PopoverHost.h"
#include "shell/TessaphoneIntentBridge.h"
#include "shell/WindowManager.h"
#include "ui/ThemeManager.h"

#include <QCoreApplication>

#include <filesystem>
#include <optional>
#include <string>

namespace tessaphone::app {

bool MixerProgram::installCrashReporter() {
    const BuildInfo build = BuildInfo::current();
    // An empty version or build string is recorded as absent rather than as empty text.
    auto recorded = [](const std::string& value) { return value.empty() ? std::nullopt : std::optional(value); };
    crash::CrashReporter::shared().setVersions(recorded(build.version), recorded(build.build));
    crash::CrashReporter::shared().install();
    // Returns true only so the call can initialise a bool member, which places it before every
    // other member.
    return true;
}

MixerProgram::MixerProgram(QuickBackendChoice& quickBackend)
    : audio_(AudioSystemChoice::choose(executor_)),
      mixer_(executor_, *audio_.system, clock_, settings_, nullptr, audio_.discovery),
      launchAtLogin_(mixer_, AutostartEntry(AutostartEntry::fromEnvironment()), QCoreApplication::applicationFilePath()),
      shell_(mixer_, status()),
      quickBackend_(quickBackend.apply()),
      about_(crash::CrashReporter::shared(), BuildInfo::current(), &AboutModel::openWithDesktop),
      onboarding_(executor_.main(), settings_, [this] { shell_.windows().openOnboarding(shell_.popover()); }) {
    TessaphoneIntentBridge::init(&mixer_);
    mixer_.setFileRevealer([](const std::filesystem::path& file) { filemanager::revealInFileManager(file); });
    // Qt.quit() from the views (the mixer window's Quit): the engine loads no root file, so
    // nothing else listens to its quit signal.
    QObject::connect(
        &shell_.engine(), &QQmlEngine::quit, &shell_, [this] { quitSignals_.beginQuit(); }, Qt::QueuedConnection);
    // This runs only when the popover window exists; the introduction is then offered again at
    // each later showing of that window.
    if (QQuickWindow* mixerWindow = shell_.popover().window()) onboarding_.follow(*mixerWindow);
}

bool MixerProgram::storeThemeInSettings() {
    ThemeManager::shared().useStore(settings_);
    return true;
}

bool MixerProgram::startMixer() {
    mixer_.start(std::make_unique<hotkeys::HotkeyManager>(executor_));
    return true;
}

// This runs in the destructor body, before any member is destroyed, so the taps end while the
// controller and shell still exist; each finished step reports through QuitSignals::stepDone.
MixerProgram::~MixerProgram() { mixer_.endTapsForQuit(&QuitSignals::stepDone); }

void MixerProgram::start() {
    shell_.start();
    onboarding_.showIfNeeded();
}

QString MixerProgram::status() const {
    return QStringLiteral("Tessaphone — %1").arg(QString::fromStdString(audio_.description));
}

}  // namespace tessaphone::app
