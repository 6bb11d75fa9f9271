#pragma once

namespace tessaphone::control {
class MixerViewModel;
}

namespace tessaphone::app {

// Makes the one controller the QML singleton Mixer (import Tessaphone.Control, then
// Mixer.masterVolume, Mixer.applications, Mixer.toggleMute(pid) …), and its list-model types
// known for their roles. Call once, before the first QML is loaded; the controller must outlive
// every QML engine.
void registerMixerSingleton(control::MixerViewModel& mixer);

}  // namespace tessaphone::app
