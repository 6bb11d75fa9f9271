#pragma once

#include "platform/AudioSystem.h"
#include "platform/Executor.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tessaphone::platform {

// One volume element of a simulated device.
struct SimulatedVolume {
    float value = 1.0f;
    bool settable = true;
};

// A device as a test adds it. An absent name or manufacturer makes reading it fail.
struct SimulatedDevice {
    std::string uid;
    std::optional<std::string> name;
    std::optional<std::string> manufacturer;
    std::uint32_t transportType = kAudioDeviceTransportTypeBuiltIn;
    double sampleRate = 48000;
    std::uint32_t outputChannels = 2;  // 0: no outputs (a microphone)
    std::uint32_t inputChannels = 0;
    // Output volume elements present on the device (0 = main, 1 and 2 = first channels).
    std::map<AudioObjectPropertyElement, SimulatedVolume> volumes = mainVolumeOnly();

    // One settable main element at full volume.
    static std::map<AudioObjectPropertyElement, SimulatedVolume> mainVolumeOnly() {
        std::map<AudioObjectPropertyElement, SimulatedVolume> volumes;
        volumes[0] = SimulatedVolume{};
        return volumes;
    }
};

// Every call of the AudioSystem interface, for failure injection and the call log.
enum class SimulatedCall {
    devices,
    defaultOutputDevice,
    processObjects,
    deviceUID,
    name,
    manufacturer,
    transportType,
    nominalSampleRate,
    setNominalSampleRate,
    hasVolumeScalar,
    isVolumeScalarSettable,
    volumeScalar,
    setVolumeScalar,
    streamCount,
    outputChannelCount,
    activeSubDevices,
    processPID,
    processIsRunningOutput,
    processIsRunning,
    addPropertyListener,
    removePropertyListener,
    addPropertyListenerBlock,
    removePropertyListenerBlock,
    createProcessTap,
    destroyProcessTap,
    tapFormat,
    createAggregateDevice,
    destroyAggregateDevice,
    createIOProcID,
    deviceStart,
    deviceStop,
    destroyIOProcID,
};

// One entry of the call log: the call, its object (the device, process object, tap or
// aggregate it names; for a successful create, the new object's id) and its status.
struct SimulatedCallRecord {
    SimulatedCall call;
    AudioObjectID object;
    OSStatus status;
};

// The audio system simulated in memory, deterministic under a virtual-time executor.
//
// Tests build a scene (devices, default output, process objects), run the code under test and read
// back what it did: tap and aggregate descriptions, volume writes, the call log. Render procedures
// run either when the test calls render() with buffers of its choosing (the default), or, with
// Options::realtimeThreads, on one thread per started registration at the device's rate, fed with
// a tone per playing tapped process (the program uses that mode when no sound server answers).
//
// Notifications: a listener procedure is called on a serial queue of the executor (the layer's
// "notification thread"); a listener block is posted to the queue it was registered with. Under a
// VirtualExecutor both run when the test advances the executor.
class SimulatedAudioSystem final : public AudioSystem {
public:
    struct Options {
        bool realtimeThreads = false;
        std::uint32_t framesPerCycle = 512;  // frames per real-time cycle (at most 4096)
        double aggregateSampleRate = 48000;  // nominal rate a new aggregate device reports
        AudioStreamBasicDescription tapFormat = AudioStreamBasicDescription::float32(48000, 2);
        std::optional<std::uint32_t> randomSeed;  // absent: seeded from std::random_device
    };

    explicit SimulatedAudioSystem(Executor& executor);
    SimulatedAudioSystem(Executor& executor, Options options);
    ~SimulatedAudioSystem() override;
    SimulatedAudioSystem(const SimulatedAudioSystem&) = delete;
    SimulatedAudioSystem& operator=(const SimulatedAudioSystem&) = delete;

    // ---- Scene: devices -------------------------------------------------------------------------
    // Adds a device ('dev#' notification); returns its new id.
    AudioObjectID addDevice(SimulatedDevice device);
    // Removes a device or an aggregate device ('dev#'; also 'dOut' when it was the default, which
    // then becomes none). Render procedures on it stop; their registrations stay until destroyed.
    // Aggregates that use it keep listing it among their active sub-devices.
    void removeDevice(AudioObjectID device);
    // Sets the default output (kAudioObjectUnknown for none); 'dOut' when it changes.
    void setDefaultOutputDevice(AudioObjectID device);
    void setVolumeElement(AudioObjectID device, AudioObjectPropertyElement element, SimulatedVolume volume);
    void removeVolumeElement(AudioObjectID device, AudioObjectPropertyElement element);
    void setActiveSubDevices(AudioObjectID aggregateDevice, std::vector<AudioObjectID> devices);
    std::optional<AudioObjectID> deviceWithUID(const std::string& uid) const;

    // ---- Scene: process objects -----------------------------------------------------------------
    // Adds a process object for `pid` ('prs#'). `running` defaults to `runningOutput`.
    AudioObjectID addProcess(ProcessID pid, bool runningOutput = true, std::optional<bool> running = {});
    void removeProcess(AudioObjectID process);
    // Sets both the running-output and the running flag.
    void setProcessPlaying(AudioObjectID process, bool playing);
    void setProcessRunningOutput(AudioObjectID process, bool runningOutput);
    void setProcessRunning(AudioObjectID process, bool running);
    // What a playing process sounds like in real-time mode: a sine tone.
    void setProcessTone(AudioObjectID process, float frequency, float amplitude);

    // ---- Scene: the sound server -------------------------------------------------------------
    // Sets the service state ('srst' when it changes). While lost, the process list cannot be
    // read and no tap or aggregate device can be made; the scene itself stays as the test leaves it.
    void setServiceState(ServiceState state);

    // ---- Failure injection ----------------------------------------------------------------------
    // Makes `call` fail with `status` (non-zero), for `object` only or for any object when
    // kAudioObjectUnknown, the next `times` calls (negative: until cleared). A failed call changes
    // nothing. The newest matching rule wins.
    void failCall(SimulatedCall call, OSStatus status, AudioObjectID object = kAudioObjectUnknown, int times = -1);
    void clearFailures();

    // ---- What the code under test did -----------------------------------------------------------
    std::vector<SimulatedCallRecord> callLog() const;
    std::size_t callCount(SimulatedCall call) const;
    void clearCallLog();
    std::vector<AudioObjectID> taps() const;
    std::optional<TapDescription> tapDescription(AudioObjectID tap) const;
    std::vector<AudioObjectID> aggregateDevices() const;
    std::optional<AggregateDeviceDescription> aggregateDescription(AudioObjectID aggregateDevice) const;
    // Registrations (procedures and blocks) currently in place: all, or those on one property.
    std::size_t listenerCount() const;
    std::size_t listenerCount(AudioObjectID object, const AudioObjectPropertyAddress& address) const;
    std::vector<AudioDeviceIOProcID> ioProcs(AudioObjectID device) const;
    bool isRunning(AudioDeviceIOProcID procID) const;
    // Cycles run and the peak of the last output, per registration (real-time mode and render()).
    std::uint64_t cycleCount(AudioDeviceIOProcID procID) const;
    float lastOutputPeak(AudioDeviceIOProcID procID) const;

    // ---- Driving ---------------------------------------------------------------------------------
    // Runs one render period of `device`: every started registration on it is called with exactly
    // these lists. A period longer than 4096 frames is handed over in consecutive pieces of at most
    // 4096 frames (the buffers then point into the given memory at each piece's offset). Returns
    // the number of procedure calls made. A registration whose procedure is running on another
    // driver at that moment (the real-time thread) is skipped for that piece.
    int render(AudioObjectID device, const AudioBufferList& input, AudioBufferList& output);
    // Sends a notification of `address` on `object` to its listeners, as a change would.
    void notify(AudioObjectID object, const AudioObjectPropertyAddress& address);
    // Values randomUInt32() returns first, in order, before the generator takes over.
    void queueRandomValues(std::vector<std::uint32_t> values);

    // ---- AudioSystem ----------------------------------------------------------------------------
    AudioResult<std::vector<AudioObjectID>> devices() override;
    AudioResult<AudioObjectID> defaultOutputDevice() override;
    AudioResult<std::vector<AudioObjectID>> processObjects() override;
    ServiceState serviceState() override;
    AudioResult<std::string> deviceUID(AudioObjectID device) override;
    AudioResult<std::string> name(AudioObjectID object) override;
    AudioResult<std::string> manufacturer(AudioObjectID object) override;
    AudioResult<std::uint32_t> transportType(AudioObjectID device) override;
    AudioResult<double> nominalSampleRate(AudioObjectID device) override;
    OSStatus setNominalSampleRate(AudioObjectID device, double rate) override;
    bool hasVolumeScalar(AudioObjectID device, AudioObjectPropertyElement element) override;
    AudioResult<bool> isVolumeScalarSettable(AudioObjectID device, AudioObjectPropertyElement element) override;
    AudioResult<float> volumeScalar(AudioObjectID device, AudioObjectPropertyElement element) override;
    OSStatus setVolumeScalar(AudioObjectID device, AudioObjectPropertyElement element, float value) override;
    AudioResult<std::uint32_t> streamCount(AudioObjectID device, AudioObjectPropertyScope scope) override;
    AudioResult<std::uint32_t> outputChannelCount(AudioObjectID device) override;
    AudioResult<std::vector<AudioObjectID>> activeSubDevices(AudioObjectID aggregateDevice) override;
    AudioResult<ProcessID> processPID(AudioObjectID process) override;
    AudioResult<bool> processIsRunningOutput(AudioObjectID process) override;
    AudioResult<bool> processIsRunning(AudioObjectID process) override;
    OSStatus addPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                 AudioObjectPropertyListenerProc proc, void* clientData) override;
    OSStatus removePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                    AudioObjectPropertyListenerProc proc, void* clientData) override;
    OSStatus addPropertyListenerBlock(AudioObjectID object, const AudioObjectPropertyAddress& address, Queue& queue,
                                      AudioObjectPropertyListenerBlockRef block) override;
    OSStatus removePropertyListenerBlock(AudioObjectID object, const AudioObjectPropertyAddress& address, Queue& queue,
                                         const AudioObjectPropertyListenerBlockRef& block) override;
    AudioResult<AudioObjectID> createProcessTap(const TapDescription& description) override;
    OSStatus destroyProcessTap(AudioObjectID tap) override;
    AudioResult<AudioStreamBasicDescription> tapFormat(AudioObjectID tap) override;
    AudioResult<AudioObjectID> createAggregateDevice(const AggregateDeviceDescription& description) override;
    OSStatus destroyAggregateDevice(AudioObjectID aggregateDevice) override;
    AudioResult<AudioDeviceIOProcID> createIOProcID(AudioObjectID device, AudioDeviceIOProc proc,
                                                    void* clientData) override;
    OSStatus deviceStart(AudioObjectID device, AudioDeviceIOProcID procID) override;
    OSStatus deviceStop(AudioObjectID device, AudioDeviceIOProcID procID) override;
    OSStatus destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID procID) override;
    std::uint32_t randomUInt32() override;

    struct Process;
    struct Registration;
    struct ListenerToken;

private:
    struct Device {
        SimulatedDevice setup;
        bool isAggregate = false;
        AggregateDeviceDescription aggregate;
        std::vector<AudioObjectID> activeSubDevices;
    };
    struct Tap {
        TapDescription description;
        AudioStreamBasicDescription format;
    };
    struct ProcListener {
        AudioObjectID object;
        AudioObjectPropertyAddress address;
        AudioObjectPropertyListenerProc proc;
        void* clientData;
        std::shared_ptr<ListenerToken> token;
    };
    struct BlockListener {
        AudioObjectID object;
        AudioObjectPropertyAddress address;
        Queue* queue;
        AudioObjectPropertyListenerBlockRef block;
        std::shared_ptr<ListenerToken> token;
    };
    struct Failure {
        SimulatedCall call;
        OSStatus status;
        AudioObjectID object;
        int remaining;
    };

    static constexpr std::size_t kCallLogCapacity = 10000;

    // Checks the failure rules and logs the call; both under mutex_.
    OSStatus injected(SimulatedCall call, AudioObjectID object);
    void record(SimulatedCall call, AudioObjectID object, OSStatus status);
    const Device* findDevice(AudioObjectID id) const;
    Device* findDevice(AudioObjectID id);
    // Queues a notification; call with mutex_ held.
    void notifyLocked(AudioObjectID object, const AudioObjectPropertyAddress& address);
    // Stops a registration and waits for its last call; call without mutex_.
    static void stopRegistration(Registration& registration);
    // deviceStop (forget false) and destroyIOProcID (forget true).
    OSStatus stopRegistration(SimulatedCall call, AudioObjectID device, AudioDeviceIOProcID procID, bool forget);
    void startThread(const std::shared_ptr<Registration>& registration);
    AudioObjectID nextID() { return nextObjectID_++; }

    Executor& executor_;
    Options options_;
    std::shared_ptr<Queue> notificationQueue_;
    mutable std::mutex mutex_;
    AudioObjectID nextObjectID_ = 2;  // 0 is unknown, 1 the system object
    AudioDeviceIOProcID nextProcID_ = 1;
    AudioObjectID defaultOutput_ = kAudioObjectUnknown;
    ServiceState serviceState_ = ServiceState::running;
    std::map<AudioObjectID, Device> devices_;
    std::map<AudioObjectID, std::shared_ptr<Process>> processes_;
    std::map<AudioObjectID, Tap> taps_;
    std::map<AudioDeviceIOProcID, std::shared_ptr<Registration>> registrations_;
    std::vector<ProcListener> procListeners_;
    std::vector<BlockListener> blockListeners_;
    std::vector<Failure> failures_;
    std::deque<SimulatedCallRecord> log_;  // the newest kCallLogCapacity calls
    std::map<SimulatedCall, std::size_t> callCounts_;
    std::deque<std::uint32_t> queuedRandom_;
    std::mt19937 random_;
};

}  // namespace tessaphone::platform
