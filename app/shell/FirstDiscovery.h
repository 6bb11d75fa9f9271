#pragma once

namespace tessaphone::control {
class MixerViewModel;
}

namespace tessaphone::app {

// Waits, at start, until the controller's first discovery result has been applied, so that the
// taps saved as tapped (with their mute and volume) are in place before the windows are built,
// which takes seconds. Bounded: a discovery that hangs delays the windows by `maxSeconds` at
// most. Returns whether the result came in time.
bool waitForFirstDiscovery(control::MixerViewModel& mixer, double maxSeconds);

}  // namespace tessaphone::app
