// Wiring the parts together: connecting, announcing changes of the system object, and
// reconnecting after the server went away.

#include "platform/pipewire/PipeWireAudioSystemImpl.h"

#include <iterator>

namespace tessaphone::platform {

PipeWireAudioSystem::Impl::Impl(std::unique_ptr<PipeWireConnection> c)
    : connection(std::move(c)), mirror(*connection, *this), devices(mirror.graph()), routing(*connection, mirror, devices) {
    connection->onLost([this] { requestReconnect(); });
}

PipeWireAudioSystem::Impl::~Impl() {
    // Nothing runs on the loop thread while the parts go.
    connection->stop();
}

bool PipeWireAudioSystem::Impl::connectCore() {
    if (!connection->connect()) return false;
    mirror.attach();
    // First the globals, then the information of what we bound, then the metadata's entries.
    for (int round = 0; round < 3; ++round) {
        if (!connection->roundTrip(options().timeoutSeconds)) return false;
    }
    return true;
}

void PipeWireAudioSystem::Impl::startAnnouncing() {
    listeners = std::make_unique<PropertyListenerRegistry>("pipewire-notify");
    announcedDevices = currentDevices();
    announcedDefault = mirror.defaultSinkSerial();
    announcedProcesses = mirror.processIds();
    announcedRunning = mirror.runningProcesses();
    connected = true;
}

void PipeWireAudioSystem::Impl::disconnectCore() {
    connected = false;
    devices.dropAll();
    routing.dropSinks();
    mirror.detach();
    connection->disconnect();
}

bool PipeWireAudioSystem::Impl::restoreGraph() {
    if (!routing.restoreSinks() || !devices.restartAll(mirror, routing)) return false;
    routing.updateBypasses();
    return true;
}

std::vector<AudioObjectID> PipeWireAudioSystem::Impl::currentDevices() const {
    std::vector<AudioObjectID> out = mirror.sinkSerials();
    for (AudioObjectID id : devices.ids()) out.push_back(id);
    std::sort(out.begin(), out.end());
    return out;
}

void PipeWireAudioSystem::Impl::onHandoverDue(AudioObjectID tap) {
    routing.moveNow(tap);
    connection->wake();
}

// ---- the graph's events --------------------------------------------------------------------------

void PipeWireAudioSystem::Impl::linkAppeared() {
    // An untap's probe is made as soon as the session manager's new links are announced, not a
    // round trip later once they are bound and their state read: the stream's client sets up its
    // side of links in the order they are made, and the probe must start to carry in the same
    // cycle as the new links.
    devices.finishHandBacks(routing);
}

void PipeWireAudioSystem::Impl::linkChanged() {
    devices.finishTappings(routing);
    devices.finishHandBacks(routing);
}

void PipeWireAudioSystem::Impl::nodeRemoved(std::uint32_t id) { routing.forgetStream(id); }

void PipeWireAudioSystem::Impl::graphChanged() {
    // A handover whose streams went cannot end: the tap is heard at once, and the streams that come
    // instead move to it as they appear, before the session manager links them elsewhere.
    for (AudioObjectID tap : devices.endLostHandovers()) routing.moveNow(tap);
    routing.moveStreamsToTaps();
    devices.followStreams(routing, mirror);
    if (connected) announce();
    connection->wake();
}

void PipeWireAudioSystem::Impl::announce() {
    auto devicesNow = currentDevices();
    auto defaultNow = mirror.defaultSinkSerial();
    auto processesNow = mirror.processIds();
    auto runningNow = mirror.runningProcesses();
    if (listeners) {
        auto tell = [&](AudioObjectID object, AudioObjectPropertySelector selector) {
            listeners->notify(object, {selector, kAudioObjectPropertyScopeGlobal, kAudioObjectPropertyElementMain});
        };
        if (devicesNow != announcedDevices) tell(kAudioObjectSystemObject, kAudioHardwarePropertyDevices);
        if (defaultNow != announcedDefault) tell(kAudioObjectSystemObject, kAudioHardwarePropertyDefaultOutputDevice);
        if (processesNow != announcedProcesses) tell(kAudioObjectSystemObject, kAudioHardwarePropertyProcessObjectList);
        std::vector<AudioObjectID> changed;
        std::set_symmetric_difference(runningNow.begin(), runningNow.end(), announcedRunning.begin(),
                                      announcedRunning.end(), std::back_inserter(changed));
        for (AudioObjectID process : changed) tell(process, kAudioProcessPropertyIsRunningOutput);
    }
    announcedDevices = std::move(devicesNow);
    announcedDefault = defaultNow;
    announcedProcesses = std::move(processesNow);
    announcedRunning = std::move(runningNow);
}

// ---- reconnecting --------------------------------------------------------------------------------

void PipeWireAudioSystem::Impl::requestReconnect() {
    setServiceState(ServiceState::lost);
    std::lock_guard lock(reconnectMutex);
    reconnectWanted = true;
    reconnectWake.notify_all();
}

void PipeWireAudioSystem::Impl::setServiceState(ServiceState state) {
    if (serviceState.exchange(state) == state || !listeners) return;
    listeners->notify(kAudioObjectSystemObject, kServiceStateAddress);
}

bool PipeWireAudioSystem::Impl::pause(double seconds, bool untilLost) {
    std::unique_lock lock(reconnectMutex);
    reconnectWake.wait_for(lock, std::chrono::duration<double>(seconds),
                           [&] { return stopping || (untilLost && reconnectWanted); });
    return !stopping;
}

void PipeWireAudioSystem::Impl::reconnectLoop() {
    // The pause between attempts stays short: a restarted server's applications come back within
    // a second or two, and their taps must be there by then.
    constexpr double kFirstPause = 0.1, kLongestPause = 0.5, kGraceSeconds = 10.0;
    for (;;) {
        {
            std::unique_lock lock(reconnectMutex);
            reconnectWake.wait(lock, [&] { return stopping || reconnectWanted; });
            if (stopping) return;
        }
        setServiceState(ServiceState::lost);
        pipewireLog().error("Lost the connection to the sound server; reconnecting");
        {
            Locked lock(*connection);
            disconnectCore();
        }
        double wait = kFirstPause;
        int attempts = 0;
        bool done = false;
        while (!done) {
            if (!pause(wait)) return;
            ++attempts;
            {
                // From here on a loss is this connection's.
                std::lock_guard wanted(reconnectMutex);
                reconnectWanted = false;
            }
            Locked lock(*connection);
            done = connectCore() && restoreGraph();
            if (done) {
                // What the new graph announces is heard as the server's return.
                setServiceState(ServiceState::recovering);
                connected = true;
                graphChanged();
            } else {
                disconnectCore();
                wait = std::min(wait * 2, kLongestPause);
            }
        }
        pipewireLog().info("Reconnected to the sound server after %d attempt(s)", attempts);
        // A loss meanwhile starts the next series at once.
        if (!pause(kGraceSeconds, /*untilLost=*/true)) return;
        Locked lock(*connection);
        {
            std::lock_guard wanted(reconnectMutex);
            if (reconnectWanted) continue;
        }
        mirror.dropCarriedProcesses();
        setServiceState(ServiceState::running);
    }
}

}  // namespace tessaphone::platform
