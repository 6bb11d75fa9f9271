/*
 * Simulates the AudioSystem interface in memory: a scene of devices, processes, taps and aggregate
 * devices that test code edits directly, and AudioSystem calls that read and change that scene.
 * Each AudioSystem call takes mutex_, asks injected() whether a queued failure applies, does its
 * work only if none does, and logs itself through record() into a bounded call log with per-call
 * counts. Changes are announced with notifyLocked while the lock is held, while IO registrations
 * are stopped with stopRegistration only after the lock is released. Object ids for every kind of
 * object come from nextID().
 */
#include "platform/sim/SimulatedAudioSystem.h"

#include "platform/sim/SimulatedAudioSystemParts.h"

#include <algorithm>
#include <cmath>

namespace tessaphone::platform {

SimulatedAudioSystem::SimulatedAudioSystem(Executor& executor) : SimulatedAudioSystem(executor, Options{}) {}

SimulatedAudioSystem::SimulatedAudioSystem(Executor& executor, Options options)
    : executor_(executor),
      options_(std::move(options)),
      notificationQueue_(executor.makeSerialQueue("com.quillmere.tessaphone.sim.notifications")) {
    // A fixed seed makes randomUInt32 repeat across runs; without one each instance is seeded from
    // std::random_device.
    if (options_.randomSeed) {
        random_.seed(*options_.randomSeed);
    } else {
        std::random_device device;
        random_.seed(device());
    }
}

SimulatedAudioSystem::~SimulatedAudioSystem() {
    // Registrations and listener tokens are collected and the containers cleared under the lock;
    // stopping and deactivating them then happens with mutex_ released.
    std::vector<std::shared_ptr<Registration>> registrations;
    std::vector<std::shared_ptr<ListenerToken>> tokens;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, r] : registrations_) registrations.push_back(r);
        for (auto& l : procListeners_) tokens.push_back(l.token);
        for (auto& l : blockListeners_) tokens.push_back(l.token);
        registrations_.clear();
        procListeners_.clear();
        blockListeners_.clear();
    }
    for (auto& r : registrations) stopRegistration(*r);
    for (auto& t : tokens) deactivate(t);
}

// ---- Bookkeeping --------------------------------------------------------------------------------

OSStatus SimulatedAudioSystem::injected(SimulatedCall call, AudioObjectID object) {
    // Newest entries are searched first, so the latest matching failCall wins. An entry applies
    // when its call matches, it has calls left, and its object is kAudioObjectUnknown (any object)
    // or the given one. A positive count is used up one call at a time; a negative one is never
    // decremented, so it fails every call. Example: failCall(devices, err, kAudioObjectUnknown, 2)
    // makes the next two devices() calls return err, the third noErr.
    for (auto it = failures_.rbegin(); it != failures_.rend(); ++it) {
        if (it->call != call || it->remaining == 0) continue;
        if (it->object != kAudioObjectUnknown && it->object != object) continue;
        if (it->remaining > 0) --it->remaining;
        return it->status;
    }
    return noErr;
}

void SimulatedAudioSystem::record(SimulatedCall call, AudioObjectID object, OSStatus status) {
    // The log keeps at most kCallLogCapacity entries, dropping the oldest; callCounts_ is not
    // trimmed, so a count can exceed the entries left in the log.
    if (log_.size() == kCallLogCapacity) log_.pop_front();
    log_.push_back(SimulatedCallRecord{call, object, status});
    ++callCounts_[call];
}

// Callers hold mutex_; null for an id that is not a device, including taps and processes.
const SimulatedAudioSystem::Device* SimulatedAudioSystem::findDevice(AudioObjectID id) const {
    auto it = devices_.find(id);
    return it == devices_.end() ? nullptr : &it->second;
}

SimulatedAudioSystem::Device* SimulatedAudioSystem::findDevice(AudioObjectID id) {
    auto it = devices_.find(id);
    return it == devices_.end() ? nullptr : &it->second;
}

// ---- Scene --------------------------------------------------------------------------------------

AudioObjectID SimulatedAudioSystem::addDevice(SimulatedDevice device) {
    std::lock_guard lock(mutex_);
    AudioObjectID id = nextID();
    // Added as a plain, non-aggregate device; the devices list change is announced.
    devices_[id] = Device{std::move(device), false, {}, {}};
    notifyLocked(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, 0});
    return id;
}

void SimulatedAudioSystem::removeDevice(AudioObjectID device) {
    std::vector<std::shared_ptr<Registration>> stopping;
    {
        std::lock_guard lock(mutex_);
        // An unknown id returns before anything is announced or stopped.
        if (!devices_.erase(device)) return;
        for (auto& [id, r] : registrations_)
            if (r->device == device) stopping.push_back(r);
        notifyLocked(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, 0});
        // Removing the default output clears the default to kAudioObjectUnknown and announces that
        // as a second change.
        if (defaultOutput_ == device) {
            defaultOutput_ = kAudioObjectUnknown;
            notifyLocked(kAudioObjectSystemObject,
                         {kAudioHardwarePropertyDefaultOutputDevice, kAudioObjectPropertyScopeGlobal, 0});
        }
    }
    // The device's IO registrations are stopped only now, with the lock released.
    for (auto& r : stopping) stopRegistration(*r);
}

void SimulatedAudioSystem::setDefaultOutputDevice(AudioObjectID device) {
    std::lock_guard lock(mutex_);
    // kAudioObjectUnknown clears the default; an id that is not a present device is ignored, and
    // setting the current default announces nothing.
    if (device != kAudioObjectUnknown && !findDevice(device)) return;
    if (defaultOutput_ == device) return;
    defaultOutput_ = device;
    notifyLocked(kAudioObjectSystemObject, {kAudioHardwarePropertyDefaultOutputDevice, kAudioObjectPropertyScopeGlobal, 0});
}

void SimulatedAudioSystem::setServiceState(ServiceState state) {
    std::lock_guard lock(mutex_);
    // Only a real change is announced, at kServiceStateAddress.
    if (serviceState_ == state) return;
    serviceState_ = state;
    notifyLocked(kAudioObjectSystemObject, kServiceStateAddress);
}

void SimulatedAudioSystem::setVolumeElement(AudioObjectID device, AudioObjectPropertyElement element,
                                            SimulatedVolume volume) {
    std::lock_guard lock(mutex_);
    // Adds or replaces the element without announcing it; an unknown device is ignored.
    if (Device* d = findDevice(device)) d->setup.volumes[element] = volume;
}

void SimulatedAudioSystem::removeVolumeElement(AudioObjectID device, AudioObjectPropertyElement element) {
    std::lock_guard lock(mutex_);
    if (Device* d = findDevice(device)) d->setup.volumes.erase(element);
}

void SimulatedAudioSystem::setActiveSubDevices(AudioObjectID aggregateDevice, std::vector<AudioObjectID> devices) {
    std::lock_guard lock(mutex_);
    // Ignored unless the id names an aggregate device; the new list is not announced.
    if (Device* d = findDevice(aggregateDevice); d && d->isAggregate) d->activeSubDevices = std::move(devices);
}

std::optional<AudioObjectID> SimulatedAudioSystem::deviceWithUID(const std::string& uid) const {
    std::lock_guard lock(mutex_);
    // The first device in devices_ order with that uid; aggregates take their description's uid,
    // so they are found too.
    for (const auto& [id, d] : devices_)
        if (d.setup.uid == uid) return id;
    return std::nullopt;
}

AudioObjectID SimulatedAudioSystem::addProcess(ProcessID pid, bool runningOutput, std::optional<bool> running) {
    std::lock_guard lock(mutex_);
    auto process = std::make_shared<Process>();
    process->pid = pid;
    process->runningOutput = runningOutput;
    // running defaults to runningOutput: addProcess(pid, true) gives a process that is both
    // running and running output.
    process->running = running.value_or(runningOutput);
    AudioObjectID id = nextID();
    processes_[id] = std::move(process);
    notifyLocked(kAudioObjectSystemObject, {kAudioHardwarePropertyProcessObjectList, kAudioObjectPropertyScopeGlobal, 0});
    return id;
}

void SimulatedAudioSystem::removeProcess(AudioObjectID process) {
    std::lock_guard lock(mutex_);
    // Only an actual removal announces a changed process list.
    if (processes_.erase(process))
        notifyLocked(kAudioObjectSystemObject,
                     {kAudioHardwarePropertyProcessObjectList, kAudioObjectPropertyScopeGlobal, 0});
}

void SimulatedAudioSystem::setProcessPlaying(AudioObjectID process, bool playing) {
    // Each flag is set under its own lock and announced only if it changed, so a listener can see
    // the running-output change before the running one.
    setProcessRunningOutput(process, playing);
    setProcessRunning(process, playing);
}

void SimulatedAudioSystem::setProcessRunningOutput(AudioObjectID process, bool runningOutput) {
    std::lock_guard lock(mutex_);
    auto it = processes_.find(process);
    // An unknown process or an unchanged value returns without announcing.
    if (it == processes_.end() || it->second->runningOutput == runningOutput) return;
    it->second->runningOutput = runningOutput;
    notifyLocked(process, {kAudioProcessPropertyIsRunningOutput, kAudioObjectPropertyScopeGlobal, 0});
}

void SimulatedAudioSystem::setProcessRunning(AudioObjectID process, bool running) {
    std::lock_guard lock(mutex_);
    auto it = processes_.find(process);
    if (it == processes_.end() || it->second->running == running) return;
    it->second->running = running;
    notifyLocked(process, {kAudioProcessPropertyIsRunning, kAudioObjectPropertyScopeGlobal, 0});
}

void SimulatedAudioSystem::setProcessTone(AudioObjectID process, float frequency, float amplitude) {
    std::lock_guard lock(mutex_);
    auto it = processes_.find(process);
    // Tone changes are stored without any announcement.
    if (it == processes_.end()) return;
    it->second->frequency = frequency;
    it->second->amplitude = amplitude;
}

// ---- Failure injection and inspection ------------------------------------------------------------

void SimulatedAudioSystem::failCall(SimulatedCall call, OSStatus status, AudioObjectID object, int times) {
    std::lock_guard lock(mutex_);
    // Appended, so it shadows older entries for the same call in injected; a negative times never
    // runs out, and 0 never fires.
    failures_.push_back(Failure{call, status, object, times});
}

void SimulatedAudioSystem::clearFailures() {
    std::lock_guard lock(mutex_);
    failures_.clear();
}

std::vector<SimulatedCallRecord> SimulatedAudioSystem::callLog() const {
    std::lock_guard lock(mutex_);
    // A copy, oldest first, so the caller can inspect it without holding the lock.
    return std::vector<SimulatedCallRecord>(log_.begin(), log_.end());
}

std::size_t SimulatedAudioSystem::callCount(SimulatedCall call) const {
    std::lock_guard lock(mutex_);
    auto it = callCounts_.find(call);
    // Zero for a call that was never made or since clearCallLog.
    return it == callCounts_.end() ? 0 : it->second;
}

void SimulatedAudioSystem::clearCallLog() {
    std::lock_guard lock(mutex_);
    // Injected failures are kept; only the log and counts are reset.
    log_.clear();
    callCounts_.clear();
}

std::vector<AudioObjectID> SimulatedAudioSystem::taps() const {
    std::lock_guard lock(mutex_);
    std::vector<AudioObjectID> ids;
    for (const auto& [id, tap] : taps_) ids.push_back(id);
    return ids;
}

std::optional<TapDescription> SimulatedAudioSystem::tapDescription(AudioObjectID tap) const {
    std::lock_guard lock(mutex_);
    auto it = taps_.find(tap);
    if (it == taps_.end()) return std::nullopt;
    return it->second.description;
}

std::vector<AudioObjectID> SimulatedAudioSystem::aggregateDevices() const {
    std::lock_guard lock(mutex_);
    std::vector<AudioObjectID> ids;
    for (const auto& [id, d] : devices_)
        if (d.isAggregate) ids.push_back(id);
    return ids;
}

std::optional<AggregateDeviceDescription> SimulatedAudioSystem::aggregateDescription(AudioObjectID aggregateDevice) const {
    std::lock_guard lock(mutex_);
    const Device* d = findDevice(aggregateDevice);
    if (!d || !d->isAggregate) return std::nullopt;
    return d->aggregate;
}

std::size_t SimulatedAudioSystem::listenerCount() const {
    std::lock_guard lock(mutex_);
    // Procedure and block listeners together, over all objects and addresses.
    return procListeners_.size() + blockListeners_.size();
}

std::size_t SimulatedAudioSystem::listenerCount(AudioObjectID object, const AudioObjectPropertyAddress& address) const {
    std::lock_guard lock(mutex_);
    // A listener counts only when both object and address match exactly.
    const auto on = [&](const auto& listener) { return listener.object == object && listener.address == address; };
    return std::size_t(std::count_if(procListeners_.begin(), procListeners_.end(), on) +
                       std::count_if(blockListeners_.begin(), blockListeners_.end(), on));
}

std::vector<AudioDeviceIOProcID> SimulatedAudioSystem::ioProcs(AudioObjectID device) const {
    std::lock_guard lock(mutex_);
    std::vector<AudioDeviceIOProcID> ids;
    for (const auto& [id, r] : registrations_)
        if (r->device == device) ids.push_back(id);
    return ids;
}

bool SimulatedAudioSystem::isRunning(AudioDeviceIOProcID procID) const {
    std::lock_guard lock(mutex_);
    auto it = registrations_.find(procID);
    // False for an id that is not registered.
    return it != registrations_.end() && it->second->started.load();
}

std::uint64_t SimulatedAudioSystem::cycleCount(AudioDeviceIOProcID procID) const {
    std::lock_guard lock(mutex_);
    auto it = registrations_.find(procID);
    // Relaxed loads: these counters are read for inspection only, with no ordering needed against
    // other data.
    return it == registrations_.end() ? 0 : it->second->cycles.load(std::memory_order_relaxed);
}

float SimulatedAudioSystem::lastOutputPeak(AudioDeviceIOProcID procID) const {
    std::lock_guard lock(mutex_);
    auto it = registrations_.find(procID);
    return it == registrations_.end() ? 0.0f : it->second->lastPeak.load(std::memory_order_relaxed);
}

void SimulatedAudioSystem::notify(AudioObjectID object, const AudioObjectPropertyAddress& address) {
    std::lock_guard lock(mutex_);
    // Lets test code announce any property, including ones the scene never changes by itself.
    notifyLocked(object, address);
}

void SimulatedAudioSystem::queueRandomValues(std::vector<std::uint32_t> values) {
    std::lock_guard lock(mutex_);
    // Appended after any values still queued; randomUInt32 takes them in order.
    queuedRandom_.insert(queuedRandom_.end(), values.begin(), values.end());
}

// ---- AudioSystem: system object -------------------------------------------------------------------

AudioResult<std::vector<AudioObjectID>> SimulatedAudioSystem::devices() {
    std::lock_guard lock(mutex_);
    // The result starts with the injected status; only when that is noErr is the list filled.
    auto result =
        AudioResult<std::vector<AudioObjectID>>::failure(injected(SimulatedCall::devices, kAudioObjectSystemObject));
    if (result.ok())
        for (const auto& [id, d] : devices_) result.value.push_back(id);
    record(SimulatedCall::devices, kAudioObjectSystemObject, result.status);
    return result;
}

AudioResult<AudioObjectID> SimulatedAudioSystem::defaultOutputDevice() {
    std::lock_guard lock(mutex_);
    auto result =
        AudioResult<AudioObjectID>::failure(injected(SimulatedCall::defaultOutputDevice, kAudioObjectSystemObject));
    if (result.ok()) result.value = defaultOutput_;
    record(SimulatedCall::defaultOutputDevice, kAudioObjectSystemObject, result.status);
    return result;
}

AudioResult<std::vector<AudioObjectID>> SimulatedAudioSystem::processObjects() {
    std::lock_guard lock(mutex_);
    auto result =
        AudioResult<std::vector<AudioObjectID>>::failure(injected(SimulatedCall::processObjects, kAudioObjectSystemObject));
    // A lost service fails with kAudioHardwareNotRunningError, unless an injected failure already
    // set another status.
    if (result.ok() && serviceState_ == ServiceState::lost) result.status = kAudioHardwareNotRunningError;
    if (result.ok())
        for (const auto& [id, p] : processes_) result.value.push_back(id);
    record(SimulatedCall::processObjects, kAudioObjectSystemObject, result.status);
    return result;
}

ServiceState SimulatedAudioSystem::serviceState() {
    std::lock_guard lock(mutex_);
    // No failure injection and no log entry for this read.
    return serviceState_;
}

// ---- AudioSystem: device properties ---------------------------------------------------------------

// Each read: injected failure first, then a missing object, then the property itself.
#define SIM_READ(CALL, OBJECT, TYPE, BODY)                                         \
    std::lock_guard lock(mutex_);                                                  \
    AudioResult<TYPE> result = AudioResult<TYPE>::failure(injected(CALL, OBJECT)); \
    if (result.ok()) {                                                             \
        BODY                                                                       \
    }                                                                              \
    record(CALL, OBJECT, result.status);                                           \
    return result;

AudioResult<std::string> SimulatedAudioSystem::deviceUID(AudioObjectID device){
    // SIM_READ supplies the lock, the injection check and the log entry; the body fills the value
    // or sets an error status.
    SIM_READ(SimulatedCall::deviceUID, device, std::string,
             {
                 if (const Device* d = findDevice(device)) result.value = d->setup.uid;
                 else result.status = kAudioHardwareBadObjectError;
             })}

AudioResult<std::string> SimulatedAudioSystem::name(AudioObjectID object){
    // A device without a name reports an unknown property; taps are named from their description;
    // any other id, a process for one, is a bad object.
    SIM_READ(SimulatedCall::name, object, std::string,
             {
                 if (const Device* d = findDevice(object)) {
                     if (d->setup.name) result.value = *d->setup.name;
                     else result.status = kAudioHardwareUnknownPropertyError;
                 } else if (auto t = taps_.find(object); t != taps_.end()) {
                     result.value = t->second.description.name;
                 } else {
                     result.status = kAudioHardwareBadObjectError;
                 }
             })}

AudioResult<std::string> SimulatedAudioSystem::manufacturer(AudioObjectID object){
    // Only devices have a manufacturer; taps and processes are bad objects here.
    SIM_READ(SimulatedCall::manufacturer, object, std::string,
             {
                 if (const Device* d = findDevice(object)) {
                     if (d->setup.manufacturer) result.value = *d->setup.manufacturer;
                     else result.status = kAudioHardwareUnknownPropertyError;
                 } else {
                     result.status = kAudioHardwareBadObjectError;
                 }
             })}

AudioResult<std::uint32_t> SimulatedAudioSystem::transportType(AudioObjectID device){
    // The device's stored transport type; aggregates get kAudioDeviceTransportTypeAggregate when
    // made.
    SIM_READ(SimulatedCall::transportType, device, std::uint32_t,
             {
                 if (const Device* d = findDevice(device)) result.value = d->setup.transportType;
                 else result.status = kAudioHardwareBadObjectError;
             })}

AudioResult<double> SimulatedAudioSystem::nominalSampleRate(AudioObjectID device){
    // The stored rate; for an aggregate this is options_.aggregateSampleRate from its creation,
    // unless changed since.
    SIM_READ(SimulatedCall::nominalSampleRate, device, double,
             {
                 if (const Device* d = findDevice(device)) result.value = d->setup.sampleRate;
                 else result.status = kAudioHardwareBadObjectError;
             })}

OSStatus SimulatedAudioSystem::setNominalSampleRate(AudioObjectID device, double rate) {
    std::lock_guard lock(mutex_);
    OSStatus status = injected(SimulatedCall::setNominalSampleRate, device);
    if (status == noErr) {
        Device* d = findDevice(device);
        if (!d) {
            status = kAudioHardwareBadObjectError;
        } else if (!(rate > 0) || !std::isfinite(rate)) {
            status = kAudioHardwareIllegalOperationError;
        } else if (d->setup.sampleRate != rate) {
            d->setup.sampleRate = rate;
            notifyLocked(device, {kAudioDevicePropertyNominalSampleRate, kAudioObjectPropertyScopeGlobal, 0});
        }
    }
    record(SimulatedCall::setNominalSampleRate, device, status);
    return status;
}

bool SimulatedAudioSystem::hasVolumeScalar(AudioObjectID device, AudioObjectPropertyElement element) {
    std::lock_guard lock(mutex_);
    // An injected failure or a missing device both read as false; the failure status is still
    // logged.
    OSStatus status = injected(SimulatedCall::hasVolumeScalar, device);
    bool has = false;
    if (status == noErr) {
        const Device* d = findDevice(device);
        has = d && d->setup.volumes.count(element) > 0;
    }
    record(SimulatedCall::hasVolumeScalar, device, status);
    return has;
}

AudioResult<bool> SimulatedAudioSystem::isVolumeScalarSettable(AudioObjectID device, AudioObjectPropertyElement element){
    // A missing element reports an unknown property, distinct from a missing device.
    SIM_READ(SimulatedCall::isVolumeScalarSettable, device, bool,
             {
                 if (const Device* d = findDevice(device)) {
                     auto v = d->setup.volumes.find(element);
                     if (v != d->setup.volumes.end()) result.value = v->second.settable;
                     else result.status = kAudioHardwareUnknownPropertyError;
                 } else {
                     result.status = kAudioHardwareBadObjectError;
                 }
             })}

AudioResult<float> SimulatedAudioSystem::volumeScalar(AudioObjectID device, AudioObjectPropertyElement element){
    // Returns the stored value, which setVolumeScalar keeps within 0 to 1.
    SIM_READ(SimulatedCall::volumeScalar, device, float,
             {
                 if (const Device* d = findDevice(device)) {
                     auto v = d->setup.volumes.find(element);
                     if (v != d->setup.volumes.end()) result.value = v->second.value;
                     else result.status = kAudioHardwareUnknownPropertyError;
                 } else {
                     result.status = kAudioHardwareBadObjectError;
                 }
             })}

OSStatus SimulatedAudioSystem::setVolumeScalar(AudioObjectID device, AudioObjectPropertyElement element, float value) {
    std::lock_guard lock(mutex_);
    OSStatus status = injected(SimulatedCall::setVolumeScalar, device);
    if (status == noErr) {
        Device* d = findDevice(device);
        // With no device the iterator is default-made; the !d branch is checked first, so it is
        // never compared.
        auto v = d ? d->setup.volumes.find(element) : decltype(d->setup.volumes.end()){};
        if (!d) {
            status = kAudioHardwareBadObjectError;
        } else if (v == d->setup.volumes.end()) {
            status = kAudioHardwareUnknownPropertyError;
        } else if (!v->second.settable) {
            status = kAudioHardwareUnsupportedOperationError;
        } else if (std::isnan(value)) {
            // NaN is refused; out-of-range values are clamped instead, e.g. 1.5 stores 1.0 and
            // -0.2 stores 0.0.
            status = kAudioHardwareIllegalOperationError;
        } else {
            // Like a hardware control, the device keeps the value inside its range.
            v->second.value = std::clamp(value, 0.0f, 1.0f);
            // Announced on each successful set, even when the clamped value equals the old one.
            notifyLocked(device, {kAudioDevicePropertyVolumeScalar, kAudioObjectPropertyScopeOutput, element});
        }
    }
    record(SimulatedCall::setVolumeScalar, device, status);
    return status;
}

AudioResult<std::uint32_t> SimulatedAudioSystem::streamCount(AudioObjectID device, AudioObjectPropertyScope scope){
    // Output scope: one stream when the device has output channels. Input scope: an aggregate has
    // one stream per tap UID, so two taps give 2; other devices one when they have input channels.
    // Any other scope is an unknown property.
    SIM_READ(SimulatedCall::streamCount, device, std::uint32_t,
             {
                 if (const Device* d = findDevice(device)) {
                     if (scope == kAudioObjectPropertyScopeOutput) {
                         result.value = d->setup.outputChannels > 0 ? 1 : 0;
                     } else if (scope == kAudioObjectPropertyScopeInput) {
                         result.value = d->isAggregate ? std::uint32_t(d->aggregate.tapUIDs.size())
                                                       : (d->setup.inputChannels > 0 ? 1 : 0);
                     } else {
                         result.status = kAudioHardwareUnknownPropertyError;
                     }
                 } else {
                     result.status = kAudioHardwareBadObjectError;
                 }
             })}

AudioResult<std::uint32_t> SimulatedAudioSystem::outputChannelCount(AudioObjectID device){
    // Aggregates report their main sub-device's output count, or 2 when made without one.
    SIM_READ(SimulatedCall::outputChannelCount, device, std::uint32_t,
             {
                 if (const Device* d = findDevice(device)) result.value = d->setup.outputChannels;
                 else result.status = kAudioHardwareBadObjectError;
             })}

AudioResult<std::vector<AudioObjectID>> SimulatedAudioSystem::activeSubDevices(AudioObjectID aggregateDevice){
    // Only aggregates have sub-devices; a plain device reports an unknown property.
    SIM_READ(SimulatedCall::activeSubDevices, aggregateDevice, std::vector<AudioObjectID>,
             {
                 if (const Device* d = findDevice(aggregateDevice)) {
                     if (d->isAggregate) result.value = d->activeSubDevices;
                     else result.status = kAudioHardwareUnknownPropertyError;
                 } else {
                     result.status = kAudioHardwareBadObjectError;
                 }
             })}

// ---- AudioSystem: process objects -----------------------------------------------------------------

AudioResult<ProcessID> SimulatedAudioSystem::processPID(AudioObjectID process){
    SIM_READ(SimulatedCall::processPID, process, ProcessID,
             {
                 if (auto p = processes_.find(process); p != processes_.end()) result.value = p->second->pid;
                 else result.status = kAudioHardwareBadObjectError;
             })}

AudioResult<bool> SimulatedAudioSystem::processIsRunningOutput(AudioObjectID process){
    SIM_READ(SimulatedCall::processIsRunningOutput, process, bool,
             {
                 if (auto p = processes_.find(process); p != processes_.end()) result.value = p->second->runningOutput;
                 else result.status = kAudioHardwareBadObjectError;
             })}

AudioResult<bool> SimulatedAudioSystem::processIsRunning(AudioObjectID process) {
    // The flag set by addProcess or setProcessRunning, separate from running output.
    SIM_READ(SimulatedCall::processIsRunning, process, bool, {
        if (auto p = processes_.find(process); p != processes_.end()) result.value = p->second->running;
        else result.status = kAudioHardwareBadObjectError;
    })
}

#undef SIM_READ

// ---- AudioSystem: taps ----------------------------------------------------------------------------

AudioResult<AudioObjectID> SimulatedAudioSystem::createProcessTap(const TapDescription& description) {
    std::lock_guard lock(mutex_);
    // A tap has no object yet, so injection matches only failures registered for
    // kAudioObjectUnknown.
    auto result = AudioResult<AudioObjectID>::failure(injected(SimulatedCall::createProcessTap, kAudioObjectUnknown));
    if (result.ok() && serviceState_ == ServiceState::lost) result.status = kAudioHardwareNotRunningError;
    if (result.ok()) {
        // Checked in order: an empty process list, an empty uuid or one another tap already has is
        // illegal; then any process id not in processes_ is a bad object.
        bool uuidInUse = std::any_of(taps_.begin(), taps_.end(),
                                     [&](const auto& t) { return t.second.description.uuid == description.uuid; });
        bool processesPresent = std::all_of(description.processes.begin(), description.processes.end(),
                                            [&](AudioObjectID p) { return processes_.count(p) > 0; });
        if (description.processes.empty() || description.uuid.empty() || uuidInUse) {
            result.status = kAudioHardwareIllegalOperationError;
        } else if (!processesPresent) {
            result.status = kAudioHardwareBadObjectError;
        } else {
            // A mixdown tap gets a float32 format at the configured rate with 1 channel when mono,
            // else 2; any other tap keeps options_.tapFormat as it is.
            AudioStreamBasicDescription format = options_.tapFormat;
            if (description.isMixdown) {
                format = AudioStreamBasicDescription::float32(format.mSampleRate, description.isMono ? 1 : 2);
            }
            result.value = nextID();
            // A new tap is not announced.
            taps_[result.value] = Tap{description, format};
        }
    }
    // A failed creation is logged against kAudioObjectUnknown, a successful one against the new
    // tap id.
    record(SimulatedCall::createProcessTap, result.ok() ? result.value : kAudioObjectUnknown, result.status);
    return result;
}

OSStatus SimulatedAudioSystem::destroyProcessTap(AudioObjectID tap) {
    std::lock_guard lock(mutex_);
    OSStatus status = injected(SimulatedCall::destroyProcessTap, tap);
    // An unknown tap is a bad object; removal is not announced and aggregates made from the tap
    // keep their description.
    if (status == noErr && !taps_.erase(tap)) status = kAudioHardwareBadObjectError;
    record(SimulatedCall::destroyProcessTap, tap, status);
    return status;
}

AudioResult<AudioStreamBasicDescription> SimulatedAudioSystem::tapFormat(AudioObjectID tap) {
    std::lock_guard lock(mutex_);
    auto result = AudioResult<AudioStreamBasicDescription>::failure(injected(SimulatedCall::tapFormat, tap));
    if (result.ok()) {
        // The format fixed at creation by createProcessTap.
        if (auto t = taps_.find(tap); t != taps_.end()) result.value = t->second.format;
        else result.status = kAudioHardwareBadObjectError;
    }
    record(SimulatedCall::tapFormat, tap, result.status);
    return result;
}

// ---- AudioSystem: aggregate devices ---------------------------------------------------------------

AudioResult<AudioObjectID> SimulatedAudioSystem::createAggregateDevice(const AggregateDeviceDescription& description) {
    std::lock_guard lock(mutex_);
    auto result = AudioResult<AudioObjectID>::failure(injected(SimulatedCall::createAggregateDevice, kAudioObjectUnknown));
    // Linear searches by uid and uuid; each returns null when nothing matches.
    auto deviceByUID = [&](const std::string& uid) -> const std::pair<const AudioObjectID, Device>* {
        for (const auto& entry : devices_)
            if (entry.second.setup.uid == uid) return &entry;
        return nullptr;
    };
    auto tapByUUID = [&](const std::string& uuid) -> const Tap* {
        for (const auto& [id, t] : taps_)
            if (t.description.uuid == uuid) return &t;
        return nullptr;
    };
    // A lost service fails before the description is checked, unless an injected failure came
    // first.
    if (result.ok() && serviceState_ == ServiceState::lost) result.status = kAudioHardwareNotRunningError;
    if (result.ok()) {
        bool tapsPresent = std::all_of(description.tapUIDs.begin(), description.tapUIDs.end(),
                                       [&](const std::string& uuid) { return tapByUUID(uuid) != nullptr; });
        bool subDevicesPresent = std::all_of(description.subDeviceUIDs.begin(), description.subDeviceUIDs.end(),
                                             [&](const std::string& uid) { return deviceByUID(uid) != nullptr; });
        const auto* main = deviceByUID(description.mainSubDeviceUID);
        // Checked in order: an empty uid or one any device already has is illegal; a missing tap
        // uuid is a bad object; a missing sub-device, or a named main sub-device that is absent,
        // is a bad device.
        if (description.uid.empty() || deviceByUID(description.uid)) {
            result.status = kAudioHardwareIllegalOperationError;
        } else if (!tapsPresent) {
            result.status = kAudioHardwareBadObjectError;
        } else if (!subDevicesPresent || (!description.mainSubDeviceUID.empty() && !main)) {
            result.status = kAudioHardwareBadDeviceError;
        } else {
            Device device;
            device.isAggregate = true;
            device.aggregate = description;
            device.setup.uid = description.uid;
            device.setup.name = description.name;
            device.setup.transportType = kAudioDeviceTransportTypeAggregate;
            // The rate comes from options_, not from the main sub-device.
            device.setup.sampleRate = options_.aggregateSampleRate;
            device.setup.volumes.clear();
            // With no main sub-device the aggregate has 2 output channels.
            device.setup.outputChannels = main ? main->second.setup.outputChannels : 2;
            std::uint32_t inputChannels = 0;
            // tapsPresent guarantees each lookup succeeds. Input channels are the sum over taps: a
            // mono mixdown tap and a stereo mixdown tap give 1 + 2 = 3.
            for (const std::string& uuid : description.tapUIDs) inputChannels += tapByUUID(uuid)->format.mChannelsPerFrame;
            device.setup.inputChannels = inputChannels;
            // The main sub-device comes first, then the listed sub-devices in order without
            // repeats: main A with subDeviceUIDs [B, A] gives [A, B].
            if (main) device.activeSubDevices.push_back(main->first);
            for (const std::string& uid : description.subDeviceUIDs) {
                AudioObjectID id = deviceByUID(uid)->first;
                if (std::find(device.activeSubDevices.begin(), device.activeSubDevices.end(), id) ==
                    device.activeSubDevices.end())
                    device.activeSubDevices.push_back(id);
            }
            result.value = nextID();
            devices_[result.value] = std::move(device);
            // Only the devices list is announced, as for addDevice.
            notifyLocked(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, 0});
        }
    }
    record(SimulatedCall::createAggregateDevice, result.ok() ? result.value : kAudioObjectUnknown, result.status);
    return result;
}

OSStatus SimulatedAudioSystem::destroyAggregateDevice(AudioObjectID aggregateDevice) {
    std::vector<std::shared_ptr<Registration>> stopping;
    OSStatus status;
    {
        std::lock_guard lock(mutex_);
        status = injected(SimulatedCall::destroyAggregateDevice, aggregateDevice);
        if (status == noErr) {
            const Device* d = findDevice(aggregateDevice);
            if (!d) {
                status = kAudioHardwareBadObjectError;
            } else if (!d->isAggregate) {
                // Plain devices cannot be destroyed this way; they keep existing and the call is
                // illegal.
                status = kAudioHardwareIllegalOperationError;
            } else {
                // The aggregate's IO registrations are taken out of registrations_ under the lock
                // and stopped only after it is released.
                for (auto it = registrations_.begin(); it != registrations_.end();) {
                    if (it->second->device == aggregateDevice) {
                        stopping.push_back(it->second);
                        it = registrations_.erase(it);
                    } else {
                        ++it;
                    }
                }
                devices_.erase(aggregateDevice);
                notifyLocked(kAudioObjectSystemObject, {kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, 0});
            }
        }
        // Logged while still holding the lock, before registrations are stopped.
        record(SimulatedCall::destroyAggregateDevice, aggregateDevice, status);
    }
    for (auto& r : stopping) stopRegistration(*r);
    return status;
}

std::uint32_t SimulatedAudioSystem::randomUInt32() {
    std::lock_guard lock(mutex_);
    // Queued values are returned first, oldest first: after queueRandomValues({7, 9}) the next two
    // calls give 7 then 9, then the seeded generator takes over, converted to 32 bits. No failure
    // injection or log entry here.
    if (!queuedRandom_.empty()) {
        std::uint32_t value = queuedRandom_.front();
        queuedRandom_.pop_front();
        return value;
    }
    return std::uint32_t(random_());
}

}  // namespace tessaphone::platform
