#pragma once

#include <QString>

#include <optional>

namespace tessaphone::app {

// The three shortcut actions, each answering with the dialog the user sees or hears. An absent
// answer means the controller cannot be reached (no bridge yet, or the controller is gone): the
// action then changed nothing. Main thread only.
class ShortcutActions {
public:
    // Sets the master volume to `volume` percent (clamped to 0...200; the controller keeps at most
    // 100) and answers "Volume set to N%" with the percentage the master now has.
    static std::optional<QString> setVolume(int volume);
    // Mutes or unmutes everything: "All audio muted" or "Audio unmuted".
    static std::optional<QString> toggleMute();
    // "Playing: A, B" with the tapped applications, each name isolated from the text around it,
    // or "No audio apps are currently playing.".
    static std::optional<QString> listAudioApps();
};

}  // namespace tessaphone::app
