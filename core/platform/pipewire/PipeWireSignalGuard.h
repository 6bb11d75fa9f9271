#pragma once

namespace tessaphone::platform {

class PipeWireAudioSystem;

// Catches SIGTERM and SIGINT (once per process): every guarded system moves its tapped streams
// back, then the process ends as the signal would have ended it.
void installSignalGuard();

// A connected system is guarded until it goes.
void guardSignalsFor(PipeWireAudioSystem* system);
void unguardSignalsFor(PipeWireAudioSystem* system);

}  // namespace tessaphone::platform
