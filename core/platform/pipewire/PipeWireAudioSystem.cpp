/*
 * Implements the AudioSystem interface on top of a PipeWire connection. Public calls that touch
 * the graph first take Impl::Locked on the connection. They answer from the mirror of the graph
 * (sinks by serial, process objects), from the filter devices this system owns, or from the
 * routing state that holds taps and stream targets. connect must connect the core before the
 * reconnect thread and signal guards start, and the destructor stops that thread before tearing
 * down devices, routing and finally the listeners. An aggregate device reading a tap takes over
 * the tap's streams through a handover, and destroying the tap hands them back first.
 */
#include "platform/pipewire/PipeWireAudioSystem.h"

#include "platform/pipewire/PipeWireAudioSystemImpl.h"
#include "platform/pipewire/PipeWireSignalGuard.h"

#include <cmath>

namespace tessaphone::platform {

namespace {

// Desktop volume controls show the cube root of the linear gain.
float scalarFromLinear(float linear) { return std::clamp(std::cbrt(std::max(linear, 0.0f)), 0.0f, 1.0f); }

float linearFromScalar(float scalar) {
    float s = std::clamp(scalar, 0.0f, 1.0f);
    return s * s * s;
}

}  // namespace

// ---- construction --------------------------------------------------------------------------------

std::unique_ptr<PipeWireAudioSystem> PipeWireAudioSystem::connect(const PipeWireOptions& options) {
    // When the connection cannot be started, no system is created.
    auto connection = PipeWireConnection::start(options);
    if (!connection) return nullptr;
    auto system =
        std::unique_ptr<PipeWireAudioSystem>(new PipeWireAudioSystem(std::make_unique<Impl>(std::move(connection))));
    Impl& i = *system->impl_;
    {
        Impl::Locked lock(*i.connection);
        // A core that exists but did not connect means the server did not answer in time. No core
        // at all means there is no server, which is logged only at info level.
        if (!i.connectCore()) {
            if (i.connection->core()) {
                pipewireLog().error("PipeWire server did not answer in time");
            } else {
                pipewireLog().info("No PipeWire server answers");
            }
            i.disconnectCore();
            return nullptr;
        }
        // The round trip waits for the server to handle the cleared targets before announcing
        // starts.
        if (options.clearStaleTargets) {
            i.routing.clearStaleTargets();
            i.connection->roundTrip(options.timeoutSeconds);
        }
        i.startAnnouncing();
    }
    // The reconnect thread starts only once the lock is released; it captures Impl by reference
    // and runs until the destructor joins it.
    i.reconnector = std::thread([&i] { i.reconnectLoop(); });
    // The system is always registered with the signal guard, but the handler itself is installed
    // only when the options ask for it.
    guardSignalsFor(system.get());
    if (options.guardSignals) installSignalGuard();
    pipewireLog().info("Connected to PipeWire: %zu output devices", i.announcedDevices.size());
    return system;
}

PipeWireAudioSystem::PipeWireAudioSystem(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Signals are unguarded first. The reconnect thread is then told to stop under its mutex and
// joined, so it cannot touch the connection while streams, devices and taps are torn down.
PipeWireAudioSystem::~PipeWireAudioSystem() {
    unguardSignalsFor(this);
    Impl& i = *impl_;
    {
        std::lock_guard lock(i.reconnectMutex);
        i.stopping = true;
        i.reconnectWake.notify_all();
    }
    if (i.reconnector.joinable()) i.reconnector.join();
    // Cleanup that talks to the server runs only while a core exists.
    if (i.connection->core()) {
        // restoreStreams takes the connection lock itself, so it must run before the lock on the
        // next line is taken.
        restoreStreams();
        Impl::Locked lock(*i.connection);
        i.devices.closeAll();
        i.routing.destroyAll();
        i.connection->roundTrip(1.0);
    }
    // No more notifications: the registry's thread ends before the graph goes away.
    Impl::Locked lock(*i.connection);
    i.listeners.reset();
}

void PipeWireAudioSystem::restoreStreams() {
    Impl& i = *impl_;
    Impl::Locked lock(*i.connection);
    // The round trip, limited to one second, happens only when restoreAll reports that something
    // was restored.
    if (i.routing.restoreAll()) i.connection->roundTrip(1.0);
}

std::unique_ptr<AudioSystem> connectPipeWire(const PipeWireOptions& options) {
    return PipeWireAudioSystem::connect(options);
}

// ---- system object -------------------------------------------------------------------------------

AudioResult<std::vector<AudioObjectID>> PipeWireAudioSystem::devices() {
    Impl::Locked lock(*impl_->connection);
    // The device list is answered even while disconnected, unlike processObjects.
    return AudioResult<std::vector<AudioObjectID>>::success(impl_->currentDevices());
}

AudioResult<AudioObjectID> PipeWireAudioSystem::defaultOutputDevice() {
    Impl::Locked lock(*impl_->connection);
    // Objects are identified by serial, so the default output is the default sink's serial.
    return AudioResult<AudioObjectID>::success(impl_->mirror.defaultSinkSerial());
}

AudioResult<std::vector<AudioObjectID>> PipeWireAudioSystem::processObjects() {
    Impl::Locked lock(*impl_->connection);
    // Process objects fail with not-running while disconnected.
    if (!impl_->connected) return AudioResult<std::vector<AudioObjectID>>::failure(kAudioHardwareNotRunningError);
    return AudioResult<std::vector<AudioObjectID>>::success(impl_->mirror.processIds());
}

ServiceState PipeWireAudioSystem::serviceState() { return impl_->serviceState.load(); }

// ---- device properties ---------------------------------------------------------------------------

AudioResult<std::string> PipeWireAudioSystem::deviceUID(AudioObjectID device) {
    Impl::Locked lock(*impl_->connection);
    // Sinks are looked up first by serial, then owned filter devices. Any other id is a bad
    // object.
    if (const NodeRec* n = impl_->mirror.sinkBySerial(device)) return AudioResult<std::string>::success(n->name());
    if (PipeWireFilterDevice* a = impl_->devices.find(device))
        return AudioResult<std::string>::success(a->description().uid);
    return AudioResult<std::string>::failure(kAudioHardwareBadObjectError);
}

AudioResult<std::string> PipeWireAudioSystem::name(AudioObjectID object) {
    Impl::Locked lock(*impl_->connection);
    if (const NodeRec* n = impl_->mirror.sinkBySerial(object)) {
        // Takes the first nonempty of description, nick and name. A sink with all three empty
        // falls through to the later lookups.
        for (const char* key : {"node.description", "node.nick", "node.name"}) {
            std::string v = lookup(n->props, key);
            if (!v.empty()) return AudioResult<std::string>::success(v);
        }
    }
    if (PipeWireFilterDevice* a = impl_->devices.find(object))
        return AudioResult<std::string>::success(a->description().name);
    if (ProcessRec* p = impl_->mirror.processById(object)) {
        // A process object with an empty application name ends as a bad object.
        if (!p->appName.empty()) return AudioResult<std::string>::success(p->appName);
    }
    return AudioResult<std::string>::failure(kAudioHardwareBadObjectError);
}

AudioResult<std::string> PipeWireAudioSystem::manufacturer(AudioObjectID object) {
    Impl::Locked lock(*impl_->connection);
    if (const NodeRec* n = impl_->mirror.sinkBySerial(object)) {
        std::string v = impl_->mirror.fact(*n, "device.vendor.name");
        // A sink without a vendor fact reports an unknown property rather than a bad object.
        if (v.empty()) return AudioResult<std::string>::failure(kAudioHardwareUnknownPropertyError);
        return AudioResult<std::string>::success(v);
    }
    // Owned filter devices report a fixed manufacturer.
    if (impl_->devices.find(object)) return AudioResult<std::string>::success("Tessaphone");
    return AudioResult<std::string>::failure(kAudioHardwareBadObjectError);
}

AudioResult<std::uint32_t> PipeWireAudioSystem::transportType(AudioObjectID device) {
    Impl::Locked lock(*impl_->connection);
    if (const NodeRec* n = impl_->mirror.sinkBySerial(device))
        return AudioResult<std::uint32_t>::success(impl_->mirror.transportOf(*n));
    // Owned filter devices report the aggregate transport type.
    if (impl_->devices.find(device)) return AudioResult<std::uint32_t>::success(kAudioDeviceTransportTypeAggregate);
    return AudioResult<std::uint32_t>::failure(kAudioHardwareBadObjectError);
}

AudioResult<double> PipeWireAudioSystem::nominalSampleRate(AudioObjectID device) {
    Impl::Locked lock(*impl_->connection);
    if (const NodeRec* n = impl_->mirror.sinkBySerial(device))
        return AudioResult<double>::success(impl_->mirror.rateOf(*n));
    if (PipeWireFilterDevice* a = impl_->devices.find(device)) return AudioResult<double>::success(a->rate());
    return AudioResult<double>::failure(kAudioHardwareBadObjectError);
}

OSStatus PipeWireAudioSystem::setNominalSampleRate(AudioObjectID device, double rate) {
    // The graph runs at one rate and converts every stream to it; a device's rate is not ours to
    // set. Asking for the rate it has already is fine.
    auto current = nominalSampleRate(device);
    if (!current) return current.status;
    // A lookup failure passes its status through. A device at 48000 accepts 48000 or 48000.5 with
    // noErr, but 44100 gives unsupported.
    return std::fabs(current.value - rate) <= 1.0 ? noErr : kAudioHardwareUnsupportedOperationError;
}

bool PipeWireAudioSystem::hasVolumeScalar(AudioObjectID device, AudioObjectPropertyElement element) {
    Impl::Locked lock(*impl_->connection);
    const NodeRec* n = impl_->mirror.sinkBySerial(device);
    // Element 0 is the main control over all channels and element k is channel k. With two channel
    // volumes, elements 0, 1 and 2 exist and 3 does not; filter devices have no volume.
    return n && !n->volumes.empty() && element <= n->volumes.size();
}

AudioResult<bool> PipeWireAudioSystem::isVolumeScalarSettable(AudioObjectID device, AudioObjectPropertyElement element) {
    if (!hasVolumeScalar(device, element)) return AudioResult<bool>::failure(kAudioHardwareUnknownPropertyError);
    return AudioResult<bool>::success(true);
}

AudioResult<float> PipeWireAudioSystem::volumeScalar(AudioObjectID device, AudioObjectPropertyElement element) {
    Impl::Locked lock(*impl_->connection);
    const NodeRec* n = impl_->mirror.sinkBySerial(device);
    if (!n) return AudioResult<float>::failure(kAudioHardwareBadObjectError);
    if (n->volumes.empty() || element > n->volumes.size()) {
        return AudioResult<float>::failure(kAudioHardwareUnknownPropertyError);
    }
    // Element 0 reports the loudest channel: volumes {0.125, 0.064} give 0.5 for element 0 and 0.4
    // for element 2.
    float linear = element == 0 ? *std::max_element(n->volumes.begin(), n->volumes.end()) : n->volumes[element - 1];
    return AudioResult<float>::success(scalarFromLinear(linear));
}

OSStatus PipeWireAudioSystem::setVolumeScalar(AudioObjectID device, AudioObjectPropertyElement element, float value) {
    // Non-finite values are rejected outright; finite ones are clamped to 0..1 by
    // linearFromScalar.
    if (!std::isfinite(value)) return kAudioHardwareIllegalOperationError;
    Impl& i = *impl_;
    Impl::Locked lock(*i.connection);
    const NodeRec* n = i.mirror.sinkBySerial(device);
    if (!n) return kAudioHardwareBadObjectError;
    // Writing goes through the node's proxy; a node without one reports the property as unknown.
    if (n->volumes.empty() || element > n->volumes.size() || !n->proxy) return kAudioHardwareUnknownPropertyError;
    // Works on a copy. Element 0 sets every channel to the same gain and element k only channel k,
    // so scalar 0.5 on element 1 of {1, 1} sends {0.125, 1}.
    std::vector<float> volumes = n->volumes;
    float linear = linearFromScalar(value);
    if (element == 0) {
        std::fill(volumes.begin(), volumes.end(), linear);
    } else {
        volumes[element - 1] = linear;
    }
    // The id is copied because the round trip below can change the mirror. The final check reports
    // a node that vanished meanwhile as a bad object, and a failed round trip as not running.
    std::uint32_t nodeId = n->id;
    if (!i.mirror.setChannelVolumes(nodeId, volumes)) return kAudioHardwareUnspecifiedError;
    if (!i.connection->roundTrip(i.options().timeoutSeconds)) return kAudioHardwareNotRunningError;
    return i.mirror.graph().hasNode(nodeId) ? noErr : kAudioHardwareBadObjectError;
}

AudioResult<std::uint32_t> PipeWireAudioSystem::streamCount(AudioObjectID device, AudioObjectPropertyScope scope) {
    Impl::Locked lock(*impl_->connection);
    bool input = scope == kAudioObjectPropertyScopeInput;
    if (const NodeRec* n = impl_->mirror.sinkBySerial(device)) {
        bool duplex = n->mediaClass() == "Audio/Duplex";
        // A sink always has one output stream, and an input stream only when its media class is
        // Audio/Duplex. Owned devices report one stream for either scope.
        return AudioResult<std::uint32_t>::success(input ? (duplex ? 1u : 0u) : 1u);
    }
    if (impl_->devices.find(device)) return AudioResult<std::uint32_t>::success(1u);
    return AudioResult<std::uint32_t>::failure(kAudioHardwareBadObjectError);
}

AudioResult<std::uint32_t> PipeWireAudioSystem::outputChannelCount(AudioObjectID device) {
    Impl::Locked lock(*impl_->connection);
    if (const NodeRec* n = impl_->mirror.sinkBySerial(device))
        return AudioResult<std::uint32_t>::success(impl_->mirror.channelsOf(*n));
    // Owned filter devices always report two output channels.
    if (impl_->devices.find(device)) return AudioResult<std::uint32_t>::success(2u);
    return AudioResult<std::uint32_t>::failure(kAudioHardwareBadObjectError);
}

AudioResult<std::vector<AudioObjectID>> PipeWireAudioSystem::activeSubDevices(AudioObjectID aggregateDevice) {
    Impl::Locked lock(*impl_->connection);
    PipeWireFilterDevice* a = impl_->devices.find(aggregateDevice);
    if (!a) return AudioResult<std::vector<AudioObjectID>>::failure(kAudioHardwareBadObjectError);
    // The single active sub-device is the filter device's output sink.
    return AudioResult<std::vector<AudioObjectID>>::success({a->outputDevice()});
}

// ---- process objects -----------------------------------------------------------------------------

AudioResult<ProcessID> PipeWireAudioSystem::processPID(AudioObjectID process) {
    Impl::Locked lock(*impl_->connection);
    ProcessRec* p = impl_->mirror.processById(process);
    if (!p) return AudioResult<ProcessID>::failure(kAudioHardwareBadObjectError);
    return AudioResult<ProcessID>::success(p->pid);
}

AudioResult<bool> PipeWireAudioSystem::processIsRunningOutput(AudioObjectID process) {
    Impl::Locked lock(*impl_->connection);
    ProcessRec* p = impl_->mirror.processById(process);
    if (!p) return AudioResult<bool>::failure(kAudioHardwareBadObjectError);
    return AudioResult<bool>::success(impl_->mirror.runsOutput(*p));
}

AudioResult<bool> PipeWireAudioSystem::processIsRunning(AudioObjectID process) {
    // Only output streams make process objects: a process runs audio while one of its streams runs.
    return processIsRunningOutput(process);
}

AudioResult<std::string> PipeWireAudioSystem::processPreferredOutputDevice(AudioObjectID process) {
    Impl& i = *impl_;
    Impl::Locked lock(*i.connection);
    ProcessRec* p = i.mirror.processById(process);
    if (!p) return AudioResult<std::string>::failure(kAudioHardwareBadObjectError);
    // The first of the process's nodes that has a user-chosen target gives the answer, as that
    // sink's name. When none has one, the property is unknown.
    for (std::uint32_t nodeId : p->nodes) {
        if (const NodeRec* sink = i.routing.userTarget(nodeId)) return AudioResult<std::string>::success(sink->name());
    }
    return AudioResult<std::string>::failure(kAudioHardwareUnknownPropertyError);
}

// ---- listeners -----------------------------------------------------------------------------------

OSStatus PipeWireAudioSystem::addPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                  AudioObjectPropertyListenerProc proc, void* clientData) {
    // Listener calls go straight to the listener registry without taking the connection lock.
    return impl_->listeners->add(object, address, proc, clientData);
}

OSStatus PipeWireAudioSystem::removePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                     AudioObjectPropertyListenerProc proc, void* clientData) {
    return impl_->listeners->remove(object, address, proc, clientData);
}

OSStatus PipeWireAudioSystem::addPropertyListenerBlock(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                       Queue& queue, AudioObjectPropertyListenerBlockRef block) {
    return impl_->listeners->addBlock(object, address, queue, std::move(block));
}

OSStatus PipeWireAudioSystem::removePropertyListenerBlock(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                          Queue& queue, const AudioObjectPropertyListenerBlockRef& block) {
    return impl_->listeners->removeBlock(object, address, queue, block);
}

// ---- taps ----------------------------------------------------------------------------------------

AudioResult<AudioObjectID> PipeWireAudioSystem::createProcessTap(const TapDescription& description) {
    Impl& i = *impl_;
    Impl::Locked lock(*i.connection);
    if (!i.connected) return AudioResult<AudioObjectID>::failure(kAudioHardwareNotRunningError);
    if (description.processes.empty()) return AudioResult<AudioObjectID>::failure(kAudioHardwareIllegalOperationError);
    // Several process objects with one pid collapse into a single entry. Any unknown process
    // object fails the whole call before a tap is created.
    std::set<ProcessID> pids;
    for (AudioObjectID process : description.processes) {
        ProcessRec* p = i.mirror.processById(process);
        if (!p) return AudioResult<AudioObjectID>::failure(kAudioHardwareBadObjectError);
        pids.insert(p->pid);
    }
    // A given UUID must not belong to an existing tap; an empty UUID is not checked.
    if (!description.uuid.empty() && i.routing.tapByUUID(description.uuid)) {
        return AudioResult<AudioObjectID>::failure(kAudioHardwareIllegalOperationError);
    }
    AudioObjectID id = i.routing.createTap(description, pids);
    // createTap signals failure with id 0.
    if (id == 0) return AudioResult<AudioObjectID>::failure(kAudioHardwareNotRunningError);
    return AudioResult<AudioObjectID>::success(id);
}

OSStatus PipeWireAudioSystem::destroyProcessTap(AudioObjectID tapId) {
    Impl& i = *impl_;
    Impl::Locked lock(*i.connection);
    TapRec* tap = i.routing.tap(tapId);
    if (!tap) return kAudioHardwareBadObjectError;
    // The streams move back while the devices reading the tap still play them, so the process is
    // heard until its own output takes it over.
    i.routing.stopMoving(*tap);
    i.devices.handBack(*tap);
    i.routing.restoreTap(*tap);
    // The caller stops the devices once this returns, so it waits until they fell silent.
    i.connection->waitFor([&] { return i.devices.handBacksDone(tapId); }, kProbeSeconds + 0.2);
    // The devices keep their links: those from the tap's monitor go with its sink, the rest with
    // the device. A device whose streams were not linked elsewhere in time plays them until it goes.
    i.devices.releaseTap(tapId);
    // The tap record goes last, after the devices released it. The closing round trip is bounded
    // by the configured timeout and its result is not checked.
    i.routing.removeTap(tapId);
    i.connection->roundTrip(i.options().timeoutSeconds);
    return noErr;
}

AudioResult<AudioStreamBasicDescription> PipeWireAudioSystem::tapFormat(AudioObjectID tapId) {
    using R = AudioResult<AudioStreamBasicDescription>;
    Impl& i = *impl_;
    Impl::Locked lock(*i.connection);
    TapRec* tap = i.routing.tap(tapId);
    if (!tap) return R::failure(kAudioHardwareBadObjectError);
    const NodeRec* node = i.mirror.graph().node(tap->nodeId);
    if (!node || !node->format) return R::failure(kAudioHardwareNotRunningError);
    // The format is 32-bit float built from the two values of the tap node's format. A tap whose
    // node is gone or has no format fails as not running.
    return R::success(AudioStreamBasicDescription::float32(node->format->first, node->format->second));
}

// ---- aggregate devices ---------------------------------------------------------------------------

AudioResult<AudioObjectID> PipeWireAudioSystem::createAggregateDevice(const AggregateDeviceDescription& d) {
    using R = AudioResult<AudioObjectID>;
    Impl& i = *impl_;
    Impl::Locked lock(*i.connection);
    if (!i.connected) return R::failure(kAudioHardwareNotRunningError);
    // The UID must be nonempty and unused by owned devices and sinks, and at most one tap is
    // accepted.
    if (d.uid.empty()) return R::failure(kAudioHardwareIllegalOperationError);
    if (i.devices.hasUID(d.uid)) return R::failure(kAudioHardwareIllegalOperationError);
    if (i.mirror.sinkByUID(d.uid)) return R::failure(kAudioHardwareIllegalOperationError);
    if (d.tapUIDs.size() > 1) return R::failure(kAudioHardwareUnsupportedOperationError);
    TapRec* tap = nullptr;
    if (!d.tapUIDs.empty()) {
        tap = i.routing.tapByUUID(d.tapUIDs.front());
        if (!tap) return R::failure(kAudioHardwareBadObjectError);
    }
    // Every sub-device UID must name a known sink, or the call fails before anything is built.
    for (const std::string& uid : d.subDeviceUIDs) {
        if (!i.mirror.sinkByUID(uid)) return R::failure(kAudioHardwareBadDeviceError);
    }
    // The output is the main sub-device, else the first sub-device, else the default sink. With no
    // main and sub-devices {"a", "b"}, "a" is chosen.
    std::string outputUID = !d.mainSubDeviceUID.empty() ? d.mainSubDeviceUID
                            : !d.subDeviceUIDs.empty()  ? d.subDeviceUIDs.front()
                                                        : i.mirror.defaultSinkName();
    const NodeRec* output = i.mirror.sinkByUID(outputUID);
    if (!output) return R::failure(kAudioHardwareBadDeviceError);

    auto device = std::make_unique<PipeWireFilterDevice>(*i.connection, i.mirror.graph(), d, tap ? tap->id : 0,
                                                         [&i](AudioObjectID tapId) { i.onHandoverDue(tapId); });
    std::optional<std::uint32_t> tapNode = tap ? std::optional(tap->nodeId) : std::nullopt;
    // start returns a message on failure and null on success. A failed device is closed before it
    // is dropped.
    if (const char* failure = device->start(tapNode, *output, i.mirror.rateOf(*output))) {
        pipewireLog().error("Audio device %s: %s", d.uid.c_str(), failure);
        device->close();
        return R::failure(kAudioHardwareNotRunningError);
    }
    // The object id is allocated from the device's node serial before it is added, so later
    // lookups by id find it.
    device->setId(i.mirror.allocateId(device->nodeSerial()));
    PipeWireFilterDevice& a = i.devices.add(std::move(device));
    // The tap's bypass is recomputed now that the tap has a reader. If its streams still wait to
    // move, the handover is prepared with the device's node and those streams.
    if (tap) i.routing.updateBypass(tap->id);
    if (tap && tap->movePending) a.handover().prepare(a.nodeId(), i.mirror.streamsOf(tap->pids));
    i.graphChanged();
    return R::success(a.id());
}

OSStatus PipeWireAudioSystem::destroyAggregateDevice(AudioObjectID aggregateDevice) {
    Impl& i = *impl_;
    Impl::Locked lock(*i.connection);
    if (!i.devices.find(aggregateDevice)) return kAudioHardwareBadObjectError;
    // remove returns the id of the tap the device read, and that tap's bypass is then recomputed.
    AudioObjectID tapId = i.devices.remove(aggregateDevice);
    i.routing.updateBypass(tapId);
    i.graphChanged();
    return noErr;
}

// ---- render procedures ---------------------------------------------------------------------------

AudioResult<AudioDeviceIOProcID> PipeWireAudioSystem::createIOProcID(AudioObjectID device, AudioDeviceIOProc proc,
                                                                     void* clientData) {
    using R = AudioResult<AudioDeviceIOProcID>;
    Impl& i = *impl_;
    Impl::Locked lock(*i.connection);
    if (!proc) return R::failure(kAudioHardwareIllegalOperationError);
    PipeWireFilterDevice* a = i.devices.find(device);
    // A sink the graph knows but this system does not own gives unsupported; any other unknown id
    // gives bad object.
    if (!a)
        return R::failure(i.mirror.sinkBySerial(device) ? kAudioHardwareUnsupportedOperationError
                                                        : kAudioHardwareBadObjectError);
    // Procedure ids come from one atomic counter, so they are unique across all devices.
    AudioDeviceIOProcID id = i.nextProcID.fetch_add(1);
    return a->addProc(id, proc, clientData) ? R::success(id) : R::failure(kAudioHardwareIllegalOperationError);
}

namespace {

// Runs `change` on the device's procedure; never from the real-time thread, which would wait for
// itself.
template <typename Change>
OSStatus changeDeviceProc(PipeWireAudioSystem::Impl& i, AudioObjectID device, Change change) {
    PipeWireFilterDevice* a = i.devices.find(device);
    if (!a) return kAudioHardwareBadObjectError;
    // The device is looked up before the thread check, so an unknown device reports a bad object
    // from any thread.
    if (i.connection->inDataThread()) return kAudioHardwareIllegalOperationError;
    return change(*a) ? noErr : kAudioHardwareIllegalOperationError;
}

}  // namespace

OSStatus PipeWireAudioSystem::deviceStart(AudioObjectID device, AudioDeviceIOProcID procID) {
    Impl& i = *impl_;
    Impl::Locked lock(*i.connection);
    OSStatus status = changeDeviceProc(i, device, [&](PipeWireFilterDevice& a) { return a.startProc(procID); });
    // A tap waiting for its device to play: the streams move now, through the handover when the
    // device reads them already.
    PipeWireFilterDevice* a = i.devices.find(device);
    TapRec* tap = a ? i.routing.tap(a->tapId()) : nullptr;
    if (status == noErr && tap && tap->movePending && !a->handover().moveOnBridge()) i.routing.moveNow(tap->id);
    return status;
}

OSStatus PipeWireAudioSystem::deviceStop(AudioObjectID device, AudioDeviceIOProcID procID) {
    Impl::Locked lock(*impl_->connection);
    // Stopping follows the same lookup and thread rules as starting.
    return changeDeviceProc(*impl_, device, [&](PipeWireFilterDevice& a) { return a.stopProc(procID); });
}

OSStatus PipeWireAudioSystem::destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID procID) {
    Impl::Locked lock(*impl_->connection);
    // Removing a procedure follows the same lookup and thread rules.
    return changeDeviceProc(*impl_, device, [&](PipeWireFilterDevice& a) { return a.removeProc(procID); });
}

std::uint32_t PipeWireAudioSystem::randomUInt32() {
    // Random numbers are guarded by their own mutex, not the connection lock, so drawing one never
    // waits on the graph.
    std::lock_guard lock(impl_->randomMutex);
    return impl_->randomSource();
}

}  // namespace tessaphone::platform
