#include "platform/pipewire/PipeWireAudioSystem.h"

#include "platform/pipewire/PipeWireAudioSystemImpl.h"

namespace tessaphone::platform {

// ---- the signal guard ------------------------------------------------------------------------------

namespace {

// Every connected system, for the signal guard. Never destroyed: the guard's thread may still
// look at it while the process ends.
struct LiveSystems {
    std::mutex mutex;
    std::set<PipeWireAudioSystem*> systems;
};

LiveSystems& live()
{
    static LiveSystems* systems = new LiveSystems;
    return *systems;
}

int gSignalPipe[2] = {-1, -1};

void onSignal(int sig)
{
    unsigned char b = static_cast<unsigned char>(sig);
    if (gSignalPipe[1] >= 0) {
        ssize_t ignored = ::write(gSignalPipe[1], &b, 1);
        (void)ignored;
    }
}

void installSignalGuard()
{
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
        struct sigaction action{};
        action.sa_handler = &onSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGINT, &action, nullptr);
    });
}

}  // namespace

// ---- construction --------------------------------------------------------------------------------

std::unique_ptr<PipeWireAudioSystem> PipeWireAudioSystem::connect(const PipeWireOptions& options)
{
    static std::once_flag initOnce;
    std::call_once(initOnce, [] { pw_init(nullptr, nullptr); });

    auto impl = std::make_unique<Impl>();
    impl->options = options;
    impl->initEvents();
    impl->loop = pw_thread_loop_new("tessaphone-pw", nullptr);
    if (!impl->loop) return nullptr;
    // The configuration of PipeWire's own audio clients: it schedules the filters' real-time
    // thread as real-time, where the system allows it, so the taps do not crackle under load.
    impl->context = pw_context_new(pw_thread_loop_get_loop(impl->loop),
                                   pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0);
    if (!impl->context) {
        pw_thread_loop_destroy(impl->loop);
        return nullptr;
    }
    if (pw_thread_loop_start(impl->loop) < 0) {
        pw_context_destroy(impl->context);
        pw_thread_loop_destroy(impl->loop);
        return nullptr;
    }
    auto system = std::unique_ptr<PipeWireAudioSystem>(new PipeWireAudioSystem(std::move(impl)));
    Impl& i = *system->impl_;
    {
        Impl::Locked lock(i);
        if (!i.connectCore()) {
            if (i.core) {
                log().error("PipeWire server did not answer in time");
            } else {
                log().info("No PipeWire server answers");
            }
            i.disconnectCore();
            return nullptr;
        }
        if (options.clearStaleTargets) {
            i.clearStaleTargets();
            i.roundTrip(options.timeoutSeconds);
        }
        i.listeners = std::make_unique<PropertyListenerRegistry>("pipewire-notify");
        i.announcedDevices = i.currentDevices();
        i.announcedDefault = i.currentDefault();
        i.announcedProcesses = i.currentProcesses();
        i.connected = true;
    }
    i.reconnector = std::thread([&i] { i.reconnectLoop(); });
    {
        std::lock_guard lock(live().mutex);
        live().systems.insert(system.get());
    }
    if (options.guardSignals) installSignalGuard();
    log().info("Connected to PipeWire: %zu output devices", i.announcedDevices.size());
    return system;
}

PipeWireAudioSystem::PipeWireAudioSystem(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

PipeWireAudioSystem::~PipeWireAudioSystem()
{
    {
        std::lock_guard lock(live().mutex);
        live().systems.erase(this);
    }
    Impl& i = *impl_;
    {
        std::lock_guard lock(i.reconnectMutex);
        i.stopping = true;
        i.reconnectWake.notify_all();
    }
    if (i.reconnector.joinable()) i.reconnector.join();
    if (i.core) {
        restoreStreams();
        Impl::Locked lock(i);
        for (auto& [id, a] : i.aggregates) i.destroyAggregate(*a);
        for (auto& [id, t] : i.taps) i.destroyTap(*t);
        i.roundTrip(1.0);
    }
    // No more notifications: the registry's thread ends before the graph goes away.
    {
        Impl::Locked lock(i);
        i.listeners.reset();
    }
    pw_thread_loop_stop(i.loop);
    i.aggregates.clear();
    i.taps.clear();
    for (auto& [id, n] : i.nodes) {
        if (n->proxy) pw_proxy_destroy(n->proxy);
    }
    i.nodes.clear();
    for (auto& [id, l] : i.graphLinks) Impl::unbindLink(*l);
    for (auto& [id, c] : i.clients) Impl::unbind(*c);
    for (auto& [id, d] : i.pwDevices) Impl::unbind(*d);
    if (i.metadata) pw_proxy_destroy(reinterpret_cast<pw_proxy*>(i.metadata));
    if (i.registry) {
        spa_hook_remove(&i.registryHook);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(i.registry));
    }
    if (i.core) {
        spa_hook_remove(&i.coreHook);
        pw_core_disconnect(i.core);
    }
    pw_context_destroy(i.context);
    pw_thread_loop_destroy(i.loop);
}

void PipeWireAudioSystem::restoreStreams()
{
    Impl& i = *impl_;
    Impl::Locked lock(i);
    bool any = false;
    for (auto& [id, t] : i.taps) {
        any = any || !t->moved.empty();
        i.restoreTap(*t);
    }
    if (any) i.roundTrip(1.0);
}

std::unique_ptr<AudioSystem> connectPipeWire(const PipeWireOptions& options)
{
    return PipeWireAudioSystem::connect(options);
}

// ---- system object -------------------------------------------------------------------------------

AudioResult<std::vector<AudioObjectID>> PipeWireAudioSystem::devices()
{
    Impl::Locked lock(*impl_);
    return AudioResult<std::vector<AudioObjectID>>::success(impl_->currentDevices());
}

AudioResult<AudioObjectID> PipeWireAudioSystem::defaultOutputDevice()
{
    Impl::Locked lock(*impl_);
    return AudioResult<AudioObjectID>::success(impl_->currentDefault());
}

AudioResult<std::vector<AudioObjectID>> PipeWireAudioSystem::processObjects()
{
    Impl::Locked lock(*impl_);
    return AudioResult<std::vector<AudioObjectID>>::success(impl_->currentProcesses());
}

// ---- device properties ---------------------------------------------------------------------------

AudioResult<std::string> PipeWireAudioSystem::deviceUID(AudioObjectID device)
{
    Impl::Locked lock(*impl_);
    if (NodeRec* n = impl_->sinkBySerial(device)) return AudioResult<std::string>::success(n->name());
    if (AggregateRec* a = impl_->aggregateById(device)) return AudioResult<std::string>::success(a->description.uid);
    return AudioResult<std::string>::failure(kAudioHardwareBadObjectError);
}

AudioResult<std::string> PipeWireAudioSystem::name(AudioObjectID object)
{
    Impl::Locked lock(*impl_);
    if (NodeRec* n = impl_->sinkBySerial(object)) {
        for (const char* key : {"node.description", "node.nick", "node.name"}) {
            std::string v = lookup(n->props, key);
            if (!v.empty()) return AudioResult<std::string>::success(v);
        }
    }
    if (AggregateRec* a = impl_->aggregateById(object)) return AudioResult<std::string>::success(a->description.name);
    if (ProcessRec* p = impl_->processById(object)) {
        if (!p->appName.empty()) return AudioResult<std::string>::success(p->appName);
    }
    return AudioResult<std::string>::failure(kAudioHardwareBadObjectError);
}

AudioResult<std::string> PipeWireAudioSystem::manufacturer(AudioObjectID object)
{
    Impl::Locked lock(*impl_);
    if (NodeRec* n = impl_->sinkBySerial(object)) {
        std::string v = impl_->fact(*n, "device.vendor.name");
        if (v.empty()) return AudioResult<std::string>::failure(kAudioHardwareUnknownPropertyError);
        return AudioResult<std::string>::success(v);
    }
    if (impl_->aggregateById(object)) return AudioResult<std::string>::success("Tessaphone");
    return AudioResult<std::string>::failure(kAudioHardwareBadObjectError);
}

AudioResult<std::uint32_t> PipeWireAudioSystem::transportType(AudioObjectID device)
{
    Impl::Locked lock(*impl_);
    if (NodeRec* n = impl_->sinkBySerial(device)) return AudioResult<std::uint32_t>::success(impl_->transportOf(*n));
    if (impl_->aggregateById(device)) return AudioResult<std::uint32_t>::success(kAudioDeviceTransportTypeAggregate);
    return AudioResult<std::uint32_t>::failure(kAudioHardwareBadObjectError);
}

AudioResult<double> PipeWireAudioSystem::nominalSampleRate(AudioObjectID device)
{
    Impl::Locked lock(*impl_);
    if (NodeRec* n = impl_->sinkBySerial(device)) return AudioResult<double>::success(impl_->rateOf(*n));
    if (AggregateRec* a = impl_->aggregateById(device)) return AudioResult<double>::success(a->rate);
    return AudioResult<double>::failure(kAudioHardwareBadObjectError);
}

OSStatus PipeWireAudioSystem::setNominalSampleRate(AudioObjectID device, double rate)
{
    // The graph runs at one rate and converts every stream to it; a device's rate is not ours to
    // set. Asking for the rate it has already is fine.
    auto current = nominalSampleRate(device);
    if (!current) return current.status;
    return std::fabs(current.value - rate) <= 1.0 ? noErr : kAudioHardwareUnsupportedOperationError;
}

bool PipeWireAudioSystem::hasVolumeScalar(AudioObjectID device, AudioObjectPropertyElement element)
{
    Impl::Locked lock(*impl_);
    NodeRec* n = impl_->sinkBySerial(device);
    return n && !n->volumes.empty() && element <= n->volumes.size();
}

AudioResult<bool> PipeWireAudioSystem::isVolumeScalarSettable(AudioObjectID device, AudioObjectPropertyElement element)
{
    if (!hasVolumeScalar(device, element)) return AudioResult<bool>::failure(kAudioHardwareUnknownPropertyError);
    return AudioResult<bool>::success(true);
}

AudioResult<float> PipeWireAudioSystem::volumeScalar(AudioObjectID device, AudioObjectPropertyElement element)
{
    Impl::Locked lock(*impl_);
    NodeRec* n = impl_->sinkBySerial(device);
    if (!n) return AudioResult<float>::failure(kAudioHardwareBadObjectError);
    if (n->volumes.empty() || element > n->volumes.size()) {
        return AudioResult<float>::failure(kAudioHardwareUnknownPropertyError);
    }
    float linear = element == 0 ? *std::max_element(n->volumes.begin(), n->volumes.end()) : n->volumes[element - 1];
    return AudioResult<float>::success(scalarFromLinear(linear));
}

OSStatus PipeWireAudioSystem::setVolumeScalar(AudioObjectID device, AudioObjectPropertyElement element, float value)
{
    if (!std::isfinite(value)) return kAudioHardwareIllegalOperationError;
    Impl& i = *impl_;
    Impl::Locked lock(i);
    NodeRec* n = i.sinkBySerial(device);
    if (!n) return kAudioHardwareBadObjectError;
    if (n->volumes.empty() || element > n->volumes.size() || !n->proxy) return kAudioHardwareUnknownPropertyError;
    std::vector<float> volumes = n->volumes;
    float linear = linearFromScalar(value);
    if (element == 0) {
        std::fill(volumes.begin(), volumes.end(), linear);
    } else {
        volumes[element - 1] = linear;
    }
    std::uint8_t buffer[1024];
    spa_pod_builder b{};
    spa_pod_builder_init(&b, buffer, sizeof buffer);
    spa_pod_frame frame{};
    spa_pod_builder_push_object(&b, &frame, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props);
    spa_pod_builder_prop(&b, SPA_PROP_channelVolumes, 0);
    spa_pod_builder_array(&b, sizeof(float), SPA_TYPE_Float, std::uint32_t(volumes.size()), volumes.data());
    auto* pod = static_cast<spa_pod*>(spa_pod_builder_pop(&b, &frame));
    int res = pw_node_set_param(reinterpret_cast<pw_node*>(n->proxy), SPA_PARAM_Props, 0, pod);
    if (res < 0) return kAudioHardwareUnspecifiedError;
    std::uint32_t nodeId = n->id;
    n->volumes = volumes;  // the server confirms through the next Props event
    if (!i.roundTrip(i.options.timeoutSeconds)) return kAudioHardwareNotRunningError;
    return i.nodes.count(nodeId) ? noErr : kAudioHardwareBadObjectError;
}

AudioResult<std::uint32_t> PipeWireAudioSystem::streamCount(AudioObjectID device, AudioObjectPropertyScope scope)
{
    Impl::Locked lock(*impl_);
    bool input = scope == kAudioObjectPropertyScopeInput;
    if (NodeRec* n = impl_->sinkBySerial(device)) {
        bool duplex = n->mediaClass() == "Audio/Duplex";
        return AudioResult<std::uint32_t>::success(input ? (duplex ? 1u : 0u) : 1u);
    }
    if (impl_->aggregateById(device)) return AudioResult<std::uint32_t>::success(1u);
    return AudioResult<std::uint32_t>::failure(kAudioHardwareBadObjectError);
}

AudioResult<std::uint32_t> PipeWireAudioSystem::outputChannelCount(AudioObjectID device)
{
    Impl::Locked lock(*impl_);
    if (NodeRec* n = impl_->sinkBySerial(device)) return AudioResult<std::uint32_t>::success(impl_->channelsOf(*n));
    if (impl_->aggregateById(device)) return AudioResult<std::uint32_t>::success(2u);
    return AudioResult<std::uint32_t>::failure(kAudioHardwareBadObjectError);
}

AudioResult<std::vector<AudioObjectID>> PipeWireAudioSystem::activeSubDevices(AudioObjectID aggregateDevice)
{
    Impl::Locked lock(*impl_);
    AggregateRec* a = impl_->aggregateById(aggregateDevice);
    if (!a) return AudioResult<std::vector<AudioObjectID>>::failure(kAudioHardwareBadObjectError);
    return AudioResult<std::vector<AudioObjectID>>::success({a->outputDevice});
}

// ---- process objects -----------------------------------------------------------------------------

AudioResult<ProcessID> PipeWireAudioSystem::processPID(AudioObjectID process)
{
    Impl::Locked lock(*impl_);
    ProcessRec* p = impl_->processById(process);
    if (!p) return AudioResult<ProcessID>::failure(kAudioHardwareBadObjectError);
    return AudioResult<ProcessID>::success(p->pid);
}

AudioResult<bool> PipeWireAudioSystem::processIsRunningOutput(AudioObjectID process)
{
    Impl::Locked lock(*impl_);
    ProcessRec* p = impl_->processById(process);
    if (!p) return AudioResult<bool>::failure(kAudioHardwareBadObjectError);
    return AudioResult<bool>::success(impl_->runsOutput(*p));
}

AudioResult<bool> PipeWireAudioSystem::processIsRunning(AudioObjectID process)
{
    // Only output streams make process objects: a process runs audio while one of its streams runs.
    return processIsRunningOutput(process);
}

AudioResult<std::string> PipeWireAudioSystem::processPreferredOutputDevice(AudioObjectID process)
{
    Impl& i = *impl_;
    Impl::Locked lock(i);
    ProcessRec* p = i.processById(process);
    if (!p) return AudioResult<std::string>::failure(kAudioHardwareBadObjectError);
    for (std::uint32_t nodeId : p->nodes) {
        if (NodeRec* sink = i.userTarget(nodeId)) return AudioResult<std::string>::success(sink->name());
    }
    return AudioResult<std::string>::failure(kAudioHardwareUnknownPropertyError);
}

// ---- listeners -----------------------------------------------------------------------------------

OSStatus PipeWireAudioSystem::addPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                  AudioObjectPropertyListenerProc proc, void* clientData)
{
    return impl_->listeners->add(object, address, proc, clientData);
}

OSStatus PipeWireAudioSystem::removePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                     AudioObjectPropertyListenerProc proc, void* clientData)
{
    return impl_->listeners->remove(object, address, proc, clientData);
}

OSStatus PipeWireAudioSystem::addPropertyListenerBlock(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                       Queue& queue, AudioObjectPropertyListenerBlockRef block)
{
    return impl_->listeners->addBlock(object, address, queue, std::move(block));
}

OSStatus PipeWireAudioSystem::removePropertyListenerBlock(AudioObjectID object,
                                                          const AudioObjectPropertyAddress& address, Queue& queue,
                                                          const AudioObjectPropertyListenerBlockRef& block)
{
    return impl_->listeners->removeBlock(object, address, queue, block);
}

// ---- taps ----------------------------------------------------------------------------------------

AudioResult<AudioObjectID> PipeWireAudioSystem::createProcessTap(const TapDescription& description)
{
    Impl& i = *impl_;
    Impl::Locked lock(i);
    if (!i.connected) return AudioResult<AudioObjectID>::failure(kAudioHardwareNotRunningError);
    if (description.processes.empty()) return AudioResult<AudioObjectID>::failure(kAudioHardwareIllegalOperationError);
    std::set<ProcessID> pids;
    for (AudioObjectID process : description.processes) {
        ProcessRec* p = i.processById(process);
        if (!p) return AudioResult<AudioObjectID>::failure(kAudioHardwareBadObjectError);
        pids.insert(p->pid);
    }
    if (!description.uuid.empty() && i.tapByUUID(description.uuid)) {
        return AudioResult<AudioObjectID>::failure(kAudioHardwareIllegalOperationError);
    }
    // Our sinks are always named with the prefix and the first process id, whatever the caller
    // named the tap: that is how a later run recognises keys we left behind.
    std::string sinkName = std::string(kTapPrefix) + std::to_string(*pids.begin());
    for (int n = 2; i.nodeByName(sinkName); ++n) {
        sinkName = std::string(kTapPrefix) + std::to_string(*pids.begin()) + "_" + std::to_string(n);
    }
    auto tap = std::make_unique<TapRec>();
    tap->impl = &i;
    tap->sinkName = sinkName;
    tap->description = description.name.empty() ? sinkName : description.name;
    tap->isMono = description.isMono;
    tap->pids = pids;
    tap->uuid = description.uuid.empty() ? TapDescription::makeUUID() : description.uuid;
    TapRec* t = tap.get();
    if (!i.createTapSink(*t)) return AudioResult<AudioObjectID>::failure(kAudioHardwareNotRunningError);
    tap->id = i.allocateId(i.nodes[t->nodeId]->serial);
    tap->muteBehavior = description.muteBehavior;
    AudioObjectID id = tap->id;
    i.taps[id] = std::move(tap);
    if (t->muteBehavior == TapMuteBehavior::muted) {
        t->movePending = true;
        t->moveTimer = pw_loop_add_timer(pw_thread_loop_get_loop(i.loop), &Impl::onMoveFallback, t);
        timespec due{kMoveFallbackNanoseconds / 1000000000, kMoveFallbackNanoseconds % 1000000000};
        if (t->moveTimer) pw_loop_update_timer(pw_thread_loop_get_loop(i.loop), t->moveTimer, &due, nullptr, false);
        else i.moveNow(*t);
    } else {
        i.startBypass(*t);
        i.moveStreamsToTaps();
    }
    log().info("Tap %u: sink %s for %zu process(es)", id, sinkName.c_str(), pids.size());
    return AudioResult<AudioObjectID>::success(id);
}

OSStatus PipeWireAudioSystem::destroyProcessTap(AudioObjectID tapId)
{
    Impl& i = *impl_;
    Impl::Locked lock(i);
    auto it = i.taps.find(tapId);
    if (it == i.taps.end()) return kAudioHardwareBadObjectError;
    // The streams move back while the devices reading the tap still play them, so the process is
    // heard until its own output takes it over.
    TapRec& tap = *it->second;
    i.handBack(tap);
    i.restoreTap(tap);
    // The caller stops the devices once this returns, so it waits until they fell silent.
    i.waitFor([&] { return i.handBacksDone(tapId); }, kProbeSeconds + 0.2);
    // The devices keep their links: those from the tap's monitor go with its sink, the rest with
    // the device. A device whose streams were not linked elsewhere in time plays them until it goes.
    for (auto& [id, a] : i.aggregates) {
        if (a->tapId != tapId) continue;
        a->tapId = 0;
        a->handingBack.clear();
    }
    i.dropTapSink(tap);
    i.forgetTap(tap);
    i.taps.erase(it);
    i.roundTrip(i.options.timeoutSeconds);
    return noErr;
}

AudioResult<AudioStreamBasicDescription> PipeWireAudioSystem::tapFormat(AudioObjectID tapId)
{
    Impl& i = *impl_;
    Impl::Locked lock(i);
    auto it = i.taps.find(tapId);
    if (it == i.taps.end()) return AudioResult<AudioStreamBasicDescription>::failure(kAudioHardwareBadObjectError);
    auto node = i.nodes.find(it->second->nodeId);
    if (node == i.nodes.end() || !node->second->format) {
        return AudioResult<AudioStreamBasicDescription>::failure(kAudioHardwareNotRunningError);
    }
    return AudioResult<AudioStreamBasicDescription>::success(
        AudioStreamBasicDescription::float32(node->second->format->first, node->second->format->second));
}

// ---- aggregate devices ---------------------------------------------------------------------------

AudioResult<AudioObjectID> PipeWireAudioSystem::createAggregateDevice(const AggregateDeviceDescription& d)
{
    using R = AudioResult<AudioObjectID>;
    Impl& i = *impl_;
    Impl::Locked lock(i);
    if (!i.connected) return R::failure(kAudioHardwareNotRunningError);
    if (d.uid.empty()) return R::failure(kAudioHardwareIllegalOperationError);
    for (auto& [id, a] : i.aggregates) {
        if (a->description.uid == d.uid) return R::failure(kAudioHardwareIllegalOperationError);
    }
    if (i.sinkByUID(d.uid)) return R::failure(kAudioHardwareIllegalOperationError);
    if (d.tapUIDs.size() > 1) return R::failure(kAudioHardwareUnsupportedOperationError);
    TapRec* tap = nullptr;
    if (!d.tapUIDs.empty()) {
        tap = i.tapByUUID(d.tapUIDs.front());
        if (!tap) return R::failure(kAudioHardwareBadObjectError);
    }
    for (const std::string& uid : d.subDeviceUIDs) {
        if (!i.sinkByUID(uid)) return R::failure(kAudioHardwareBadDeviceError);
    }
    std::string outputUID = !d.mainSubDeviceUID.empty() ? d.mainSubDeviceUID
                            : !d.subDeviceUIDs.empty()  ? d.subDeviceUIDs.front()
                                                        : i.defaultSinkName;
    NodeRec* output = i.sinkByUID(outputUID);
    if (!output) return R::failure(kAudioHardwareBadDeviceError);

    auto agg = std::make_unique<AggregateRec>();
    AggregateRec* a = agg.get();
    a->impl = &i;
    a->description = d;
    a->tapId = tap ? tap->id : 0;
    a->silence.assign(kAudioMaxFramesPerCallback, 0.0f);
    a->outBuffer.assign(2 * kAudioMaxFramesPerCallback, 0.0f);
    a->mixBuffer.assign(2 * kAudioMaxFramesPerCallback, 0.0f);
    a->handoverEvent = pw_loop_add_event(pw_thread_loop_get_loop(i.loop), &Impl::onHandoverDue, a);
    if (const char* failure = i.startAggregate(*a, tap, *output)) {
        log().error("Audio device %s: %s", d.uid.c_str(), failure);
        i.destroyAggregate(*a);
        return R::failure(kAudioHardwareNotRunningError);
    }
    a->id = i.allocateId(a->nodeSerial);
    AudioObjectID id = a->id;
    i.aggregates[id] = std::move(agg);
    if (tap) i.updateBypass(*tap);
    if (tap && tap->movePending && a->handoverEvent) i.prepareHandover(*a, *tap);
    i.refresh();
    return R::success(id);
}

OSStatus PipeWireAudioSystem::destroyAggregateDevice(AudioObjectID aggregateDevice)
{
    Impl& i = *impl_;
    Impl::Locked lock(i);
    auto it = i.aggregates.find(aggregateDevice);
    if (it == i.aggregates.end()) return kAudioHardwareBadObjectError;
    AudioObjectID tapId = it->second->tapId;
    i.destroyAggregate(*it->second);
    i.aggregates.erase(it);
    if (auto tap = i.taps.find(tapId); tap != i.taps.end()) i.updateBypass(*tap->second);
    i.refresh();
    return noErr;
}

// ---- render procedures ---------------------------------------------------------------------------

AudioResult<AudioDeviceIOProcID> PipeWireAudioSystem::createIOProcID(AudioObjectID device, AudioDeviceIOProc proc,
                                                                     void* clientData)
{
    using R = AudioResult<AudioDeviceIOProcID>;
    Impl& i = *impl_;
    Impl::Locked lock(i);
    if (!proc) return R::failure(kAudioHardwareIllegalOperationError);
    AggregateRec* a = i.aggregateById(device);
    if (!a) return R::failure(i.sinkBySerial(device) ? kAudioHardwareUnsupportedOperationError : kAudioHardwareBadObjectError);
    AudioDeviceIOProcID id = i.nextProcID.fetch_add(1);
    bool placed = false;
    i.onDataThread([&] {
        for (ProcSlot& s : a->slots) {
            if (s.proc) continue;
            s.id = id;
            s.proc = proc;
            s.clientData = clientData;
            s.running = false;
            placed = true;
            return;
        }
    });
    return placed ? R::success(id) : R::failure(kAudioHardwareIllegalOperationError);
}

namespace {

OSStatus changeSlot(PipeWireAudioSystem::Impl& i, AudioObjectID device, AudioDeviceIOProcID procID,
                    void (*change)(ProcSlot&, AggregateRec&))
{
    AggregateRec* a = i.aggregateById(device);
    if (!a) return kAudioHardwareBadObjectError;
    if (pw_data_loop_in_thread(pw_context_get_data_loop(i.context))) return kAudioHardwareIllegalOperationError;
    bool found = false;
    i.onDataThread([&] {
        for (ProcSlot& s : a->slots) {
            if (s.proc && s.id == procID) {
                change(s, *a);
                found = true;
            }
        }
    });
    return found ? noErr : kAudioHardwareIllegalOperationError;
}

}  // namespace

OSStatus PipeWireAudioSystem::deviceStart(AudioObjectID device, AudioDeviceIOProcID procID)
{
    Impl& i = *impl_;
    Impl::Locked lock(i);
    OSStatus status = changeSlot(i, device, procID, [](ProcSlot& s, AggregateRec& a) {
        if (!plays(a)) a.sampleTime = 0;
        s.running = true;
    });
    // A tap waiting for its device to play: the streams move now, through the handover when the
    // device reads them already.
    AggregateRec* a = i.aggregateById(device);
    auto tap = a ? i.taps.find(a->tapId) : i.taps.end();
    if (status == noErr && tap != i.taps.end() && tap->second->movePending) {
        if (a->bridgeUntilParked) a->handoverDue.store(true, std::memory_order_release);
        else i.moveNow(*tap->second);
    }
    return status;
}

OSStatus PipeWireAudioSystem::deviceStop(AudioObjectID device, AudioDeviceIOProcID procID)
{
    Impl::Locked lock(*impl_);
    return changeSlot(*impl_, device, procID, [](ProcSlot& s, AggregateRec&) { s.running = false; });
}

OSStatus PipeWireAudioSystem::destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID procID)
{
    Impl::Locked lock(*impl_);
    return changeSlot(*impl_, device, procID, [](ProcSlot& s, AggregateRec&) { s = ProcSlot{}; });
}

std::uint32_t PipeWireAudioSystem::randomUInt32()
{
    std::lock_guard lock(impl_->randomMutex);
    return impl_->randomSource();
}

}  // namespace tessaphone::platform
