#include "shell/ShortcutActions.h"

#include "control/MixerViewModel.h"
#include "shell/TessaphoneIntentBridge.h"
#include "ui/OutsideText.h"

#include <algorithm>

namespace tessaphone::app {

namespace {

control::MixerViewModel* controller() {
    auto* bridge = TessaphoneIntentBridge::shared();
    return bridge ? bridge->viewModel() : nullptr;
}

}  // namespace

std::optional<QString> ShortcutActions::setVolume(int volume) {
    auto* mixer = controller();
    if (!mixer) return std::nullopt;
    const int clamped = std::clamp(volume, 0, 200);
    mixer->setMasterVolume(static_cast<float>(clamped) / 100.0f);
    // The master volume is a device volume and stops at 100 %: the answer names what was set.
    return QStringLiteral("Volume set to %1%").arg(std::min(clamped, 100));
}

std::optional<QString> ShortcutActions::toggleMute() {
    auto* mixer = controller();
    if (!mixer) return std::nullopt;
    mixer->toggleMuteAll();
    return mixer->isMasterMuted() ? QStringLiteral("All audio muted") : QStringLiteral("Audio unmuted");
}

std::optional<QString> ShortcutActions::listAudioApps() {
    auto* bridge = TessaphoneIntentBridge::shared();
    if (!bridge || !bridge->viewModel()) return std::nullopt;
    QStringList names = bridge->appNames();
    if (names.isEmpty()) return QStringLiteral("No audio apps are currently playing.");
    // Each name is set apart as the windows show it: a name that comes with a right-to-left
    // override must not reverse the names after it in what is read or shown.
    for (QString& name : names) name = OutsideText::isolate(name);
    return QStringLiteral("Playing: ") + names.join(QStringLiteral(", "));
}

}  // namespace tessaphone::app
