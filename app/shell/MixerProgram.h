#pragma once

#include "control/MixerViewModel.h"
#include "exec/QtExecutor.h"
#include "settings/QSettingsKeyValueStore.h"
#include "platform/Clock.h"
#include "shell/AboutModel.h"
#include "shell/AudioSystemChoice.h"
#include "shell/FirstDiscovery.h"
#include "shell/LaunchAtLogin.h"
#include "shell/OnboardingTrigger.h"
#include "shell/QuickBackendChoice.h"
#include "shell/QuitSignals.h"
#include "shell/Shell.h"

namespace tessaphone::app {

// The running mixer, built in the order the program starts and torn down in reverse when the
// event loop ends: crash reporting first, then the sound server, the quit signals, the one
// controller with the shortcut bridge and the launch-at-login switch, the shell without windows
// (its QML compiles on Qt's loader thread while the controller's first discovery restores the
// saved taps), the renderer choice (whose OpenGL probe has answered meanwhile), and then the
// windows and the tray. Leaving the event loop (a quit from the views, or SIGTERM, SIGINT, SIGHUP)
// is the quit: what the user hears and keeps goes first, each tap ended with its recording's final
// drain and its streams moved back; then the shell with its windows, the controller and the sound
// server go. Each finished step gives the quit's fallback its whole time again: on a busy machine
// the windows' teardown alone took seconds. The application object must exist first.
class MixerProgram {
public:
    // `quickBackend` was made before: its probe runs while the sound server is reached.
    explicit MixerProgram(QuickBackendChoice& quickBackend);
    ~MixerProgram();
    MixerProgram(const MixerProgram&) = delete;
    MixerProgram& operator=(const MixerProgram&) = delete;

    // Shows the tray icon (or the mixer window where there is no tray), and the introduction
    // to a new user, who meets it without having to find the tray first.
    void start();

    control::MixerViewModel& mixer() { return mixer_; }
    Shell& shell() { return shell_; }

private:
    // Longest wait for the first discovery before the windows are built anyway.
    static constexpr double kFirstDiscoveryWait = 2.0;
    static bool installCrashReporter();
    bool storeThemeInSettings();
    bool startMixer();
    QString status() const;

    bool crashReporterInstalled_ = installCrashReporter();
    exec::QtExecutor executor_;
    // The user's settings, for the controller, the theme and the introduction's flag alike.
    std::shared_ptr<settings::KeyValueStore> settings_ = std::make_shared<settings::QSettingsKeyValueStore>();
    // Before any view reads the theme.
    bool themeStored_ = storeThemeInSettings();
    platform::SystemClock clock_;
    AudioSystemChoice audio_;
    // After the sound server: its own signal guard stays behind this as the fallback.
    QuitSignals quitSignals_;
    // Each marks the member after it gone, as a step of the quit.
    QuitSignals::Step controllerGone_;
    control::MixerViewModel mixer_;
    // Right away: the first discovery runs while the windows are being built.
    bool mixerStarted_ = startMixer();
    LaunchAtLogin launchAtLogin_;
    QuitSignals::Step windowsGone_;
    Shell shell_;
    // Before the windows: the saved taps, muted or at their volume, are in place when the mixer
    // window first shows.
    bool firstDiscoveryApplied_ = waitForFirstDiscovery(mixer_, kFirstDiscoveryWait);
    // Before the first window, which the shell makes in the constructor's body.
    QuickBackendChoice::Backend quickBackend_;
    AboutModel about_;
    OnboardingTrigger onboarding_;
};

}  // namespace tessaphone::app
