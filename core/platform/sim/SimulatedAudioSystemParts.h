#pragma once

// What the simulated audio system's source files share: its registrations and listener tokens,
// and the end of a listener registration.

#include "platform/sim/SimulatedAudioSystem.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaphone::platform {

struct SimulatedAudioSystem::Process {
    ProcessID pid = 0;
    std::atomic<bool> runningOutput{false};
    std::atomic<bool> running{false};
    std::atomic<float> frequency{440.0f};
    std::atomic<float> amplitude{0.1f};
};

// One registration of a render procedure. `inFlight` and `started` together make deviceStop wait
// for the last call: a caller counts itself in before it looks at `started`, and the stopper clears
// `started` before it waits for the count to reach zero (both sequentially consistent).
struct SimulatedAudioSystem::Registration {
    AudioDeviceIOProcID id = 0;
    AudioObjectID device = kAudioObjectUnknown;
    AudioDeviceIOProc proc = nullptr;
    void* clientData = nullptr;
    std::atomic<bool> started{false};
    std::atomic<int> inFlight{0};
    std::atomic<std::uint64_t> frames{0};
    std::atomic<std::uint64_t> cycles{0};
    std::atomic<float> lastPeak{0.0f};
    std::atomic_flag calling;  // set while the procedure runs: calls never overlap

    // Real-time mode: the thread that drives this registration and what it plays.
    std::mutex threadMutex;
    std::thread thread;
    std::atomic<bool> exitThread{false};
    std::vector<std::shared_ptr<Process>> sources;
    std::uint32_t inputChannels = 2;
    std::uint32_t outputChannels = 2;
    double sampleRate = 48000;
    std::uint32_t framesPerCycle = 512;
};

// Keeps a listener registration alive for deliveries already queued; `mutex` is held while the
// listener runs, so that removal can wait for a running delivery.
struct SimulatedAudioSystem::ListenerToken {
    std::mutex mutex;
    bool active = true;
};

// Ends a listener registration: no delivery starts after it, and one under way is waited for
// (unless this is called from inside that delivery).
void deactivate(const std::shared_ptr<SimulatedAudioSystem::ListenerToken>& token);

}  // namespace tessaphone::platform
