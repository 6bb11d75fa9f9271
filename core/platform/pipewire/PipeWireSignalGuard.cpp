// Moving every tapped stream back when the process is asked to end by a signal.

#include "platform/pipewire/PipeWireSignalGuard.h"

#include "platform/pipewire/PipeWireAudioSystem.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

namespace tessaphone::platform {

namespace {

// Every connected system, for the signal guard. Never destroyed: the guard's thread may still
// look at it while the process ends.
struct LiveSystems {
    std::mutex mutex;
    std::set<PipeWireAudioSystem*> systems;
};

LiveSystems& live() {
    static LiveSystems* systems = new LiveSystems;
    return *systems;
}

int gSignalPipe[2] = {-1, -1};

void onSignal(int sig) {
    unsigned char b = static_cast<unsigned char>(sig);
    if (gSignalPipe[1] >= 0) {
        ssize_t ignored = ::write(gSignalPipe[1], &b, 1);
        (void)ignored;
    }
}

}  // namespace

void installSignalGuard() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe(gSignalPipe) != 0) return;
        std::thread([] {
            unsigned char sig = 0;
            while (::read(gSignalPipe[0], &sig, 1) != 1) {
                if (errno != EINTR) return;
            }
            {
                std::lock_guard lock(live().mutex);
                for (PipeWireAudioSystem* system : live().systems) system->restoreStreams();
            }
            std::signal(sig, SIG_DFL);
            std::raise(sig);
        }).detach();
        struct sigaction action {};
        action.sa_handler = &onSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    });
}

void guardSignalsFor(PipeWireAudioSystem* system) {
    std::lock_guard lock(live().mutex);
    live().systems.insert(system);
}

void unguardSignalsFor(PipeWireAudioSystem* system) {
    std::lock_guard lock(live().mutex);
    live().systems.erase(system);
}

}  // namespace tessaphone::platform
