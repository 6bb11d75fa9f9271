#pragma once

// The parts of PipeWireAudioSystem: the connection every part is given, the graph mirror (the
// server's objects), the filter devices with their handovers, and routing (the taps). The
// implementation wires them together, announces changes and reconnects.

#include "platform/pipewire/PipeWireAudioSystem.h"
#include "platform/pipewire/PipeWireConnection.h"
#include "platform/pipewire/PipeWireFilterDevices.h"
#include "platform/pipewire/PipeWireGraphMirror.h"
#include "platform/pipewire/PipeWireRouting.h"
#include "platform/pipewire/PropertyListenerRegistry.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

namespace tessaphone::platform {

struct PipeWireAudioSystem::Impl final : GraphObserver {
    explicit Impl(std::unique_ptr<PipeWireConnection> c);
    ~Impl() override;

    std::unique_ptr<PipeWireConnection> connection;
    PipeWireGraphMirror mirror;
    PipeWireFilterDevices devices;
    PipeWireRouting routing;
    // Connected and the graph of our own objects in place; while false, nothing is announced and
    // nothing new is created.
    bool connected = false;
    std::atomic<AudioDeviceIOProcID> nextProcID{1};
    std::mutex randomMutex;
    std::random_device randomSource;

    using Locked = PipeWireConnection::Locked;
    const PipeWireOptions& options() const { return connection->options(); }

    // Connects and reads the graph (lock held). Quiet: the callers decide what to log.
    bool connectCore();
    // Starts announcing changes of the system object (lock held).
    void startAnnouncing();
    // Lets go of the connection and of every record of the server's graph (lock held). Our taps,
    // aggregate devices and their render procedures stay, to be put back by restoreGraph; the
    // processes known so far are carried over.
    void disconnectCore();
    // Puts our taps and aggregate devices back on a new connection, with the ids they had (lock
    // held). An aggregate device whose output is gone goes to the default output.
    bool restoreGraph();
    // The output devices and our aggregate devices.
    std::vector<AudioObjectID> currentDevices() const;
    // A device of ours whose handover says its tap's streams may move now.
    void onHandoverDue(AudioObjectID tap);

    // Every device whose handover waits for the graph looks again.
    void linkAppeared() override;
    void linkChanged() override;
    void nodeRemoved(std::uint32_t id) override;
    // Moves the tapped processes' new streams, announces what changed and wakes the waiters.
    void graphChanged() override;

    // The property listeners, and what they were last told of the system object.
    std::unique_ptr<PropertyListenerRegistry> listeners;
    std::vector<AudioObjectID> announcedDevices;
    AudioObjectID announcedDefault = kAudioObjectUnknown;
    std::vector<AudioObjectID> announcedProcesses;
    std::set<AudioObjectID> announcedRunning;  // process objects last announced as producing output
    void announce();

    // The reconnecting thread: after the server went away, connect again with a growing pause
    // (logged once per series of attempts), put our graph back and announce the new state. A
    // process carried over that has not connected again after a grace period is gone. The
    // service state follows: lost from the loss, recovering once connected again, running when
    // the grace period ends.
    std::atomic<ServiceState> serviceState{ServiceState::running};
    void setServiceState(ServiceState state);
    std::thread reconnector;
    std::mutex reconnectMutex;
    std::condition_variable reconnectWake;
    bool reconnectWanted = false;
    bool stopping = false;
    void requestReconnect();
    // Waits up to `seconds` unless the system is being destroyed (false then), or with
    // `untilLost`, the connection is lost.
    bool pause(double seconds, bool untilLost = false);
    void reconnectLoop();
};

}  // namespace tessaphone::platform
