#pragma once

namespace tessaphone::control {
class MixerViewModel;
}

namespace tessaphone::app {

// Makes the one controller the QML singleton Mixer of Tessaphone.Ui (import Tessaphone.Ui, then
// Mixer.masterVolume, Mixer.toggleMute(pid) …). Call once, before the first QML is loaded; the
// controller must outlive every QML engine.
void registerMixerSingleton(control::MixerViewModel& mixer);

}  // namespace tessaphone::app
