#pragma once

#include "platform/AggregateDeviceDescription.h"
#include "platform/AudioBufferList.h"
#include "platform/AudioObjectID.h"
#include "platform/AudioObjectPropertyAddress.h"
#include "platform/AudioResult.h"
#include "platform/AudioStatus.h"
#include "platform/AudioStreamBasicDescription.h"
#include "platform/TapDescription.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessaphone::platform {

class Queue;

// Timing of one render cycle. mSampleTime counts frames since the device started; mHostTime is
// the monotonic clock in nanoseconds.
struct AudioTimeStamp {
    double mSampleTime = 0;
    std::uint64_t mHostTime = 0;
};

// The render procedure registered on a device. It runs on the device's real-time thread and must
// not lock, allocate, log or wait. `inputData` holds the device's input (for an aggregate device:
// its taps), `outputData` the buffers to fill for its output; either list may have no buffers and
// any buffer may have null data. Its status is ignored.
using AudioDeviceIOProc = OSStatus (*)(AudioObjectID device, const AudioTimeStamp* now, const AudioBufferList* inputData,
                                       const AudioTimeStamp* inputTime, AudioBufferList* outputData,
                                       const AudioTimeStamp* outputTime, void* clientData);

// Names one registration of a render procedure on one device; never 0, never reused.
using AudioDeviceIOProcID = std::uint64_t;

// No render cycle ever hands a procedure more than this many frames per buffer; larger periods
// are delivered as consecutive cycles.
inline constexpr std::uint32_t kAudioMaxFramesPerCallback = 4096;

// Where the sound server stands, as the layer last knew it.
enum class ServiceState {
    // Connected: the lists describe what runs.
    running,
    // The server went away and is not back yet: the process list cannot be read and nothing can
    // be created.
    lost,
    // Connected again, while the processes known before the loss may still come back: until
    // then they keep their process objects (and so their taps), whether they are listed or not.
    recovering,
};

// Property-listener procedure: `addresses` holds `numberAddresses` changed properties of
// `object`. Called on the layer's own notification thread (never the main queue, never a render
// thread); it should hand the work to a queue and return. Its status is ignored.
using AudioObjectPropertyListenerProc = OSStatus (*)(AudioObjectID object, std::uint32_t numberAddresses,
                                                     const AudioObjectPropertyAddress* addresses, void* clientData);

// Property-listener block, delivered on the queue given at registration. A registration is
// identified by the block object (the shared pointer), so keep it to remove the listener.
using AudioObjectPropertyListenerBlock =
    std::function<void(AudioObjectID object, std::uint32_t numberAddresses, const AudioObjectPropertyAddress* addresses)>;
using AudioObjectPropertyListenerBlockRef = std::shared_ptr<const AudioObjectPropertyListenerBlock>;

// The audio system as the engine sees it: the system object with its devices, default output and
// process objects; per-device and per-process properties; process taps; private aggregate devices;
// render procedures on devices; property listeners; a random source. PipeWire provides it in the
// program (platform/pipewire), SimulatedAudioSystem (platform/sim) in tests and when no sound server
// answers.
//
// Every call reports failure by a status other than noErr (reads: AudioResult::status) and never
// throws. Every call may be made from any thread, except where said otherwise below.
//
// Contract, held by every implementation:
//  - Object ids (devices, aggregate devices, process objects, taps) are never reused during the
//    life of the AudioSystem: an id that vanished stays unknown for good. kAudioObjectUnknown (0)
//    and kAudioObjectSystemObject (1) are never handed out for anything else.
//  - deviceStop() returns only after the last call of that registration's procedure has returned;
//    no call starts afterwards. destroyIOProcID() stops first, with the same guarantee. Neither may be
//    called from inside that procedure.
//  - A render procedure never receives more than kAudioMaxFramesPerCallback frames per buffer.
//  - Calls of one registration never overlap (one render thread per device).
//  - removePropertyListener() returns only after a call of that procedure with that client data
//    that is under way has returned, and no call starts afterwards (unless it is made from inside
//    that very call, which then simply finishes). A block whose registration was removed before its
//    delivery ran is not called.
class AudioSystem {
public:
    virtual ~AudioSystem() = default;

    // ---- System object -------------------------------------------------------------------------

    // Every device, including our own aggregate devices ('dev#').
    virtual AudioResult<std::vector<AudioObjectID>> devices() = 0;
    // The default output device ('dOut'); kAudioObjectUnknown (with noErr) when there is none.
    virtual AudioResult<AudioObjectID> defaultOutputDevice() = 0;
    // Every process object: one per process that has audio streams ('prs#'). Fails while the
    // service is lost: what runs is not known then.
    virtual AudioResult<std::vector<AudioObjectID>> processObjects() = 0;
    // The sound server's state ('srst' is told of every change). A layer whose server cannot go
    // away is always running.
    virtual ServiceState serviceState() { return ServiceState::running; }

    // ---- Device properties (global scope, main element unless said) -----------------------------

    // Persistent UID ('uid '): stays the same across restarts and re-plugging.
    virtual AudioResult<std::string> deviceUID(AudioObjectID device) = 0;
    // Human-readable name ('lnam').
    virtual AudioResult<std::string> name(AudioObjectID object) = 0;
    // Maker ('lmak').
    virtual AudioResult<std::string> manufacturer(AudioObjectID object) = 0;
    // One of the kAudioDeviceTransportType… values ('tran').
    virtual AudioResult<std::uint32_t> transportType(AudioObjectID device) = 0;
    // Nominal sample rate in Hz ('nsrt'), read and set.
    virtual AudioResult<double> nominalSampleRate(AudioObjectID device) = 0;
    virtual OSStatus setNominalSampleRate(AudioObjectID device, double rate) = 0;
    // Output volume scalar 0…1 ('volm', output scope) of one element: 0 = main, 1 and 2 = the first
    // two channels. hasVolumeScalar says whether the element exists; isVolumeScalarSettable whether it
    // can be written (a failed check counts as not settable).
    virtual bool hasVolumeScalar(AudioObjectID device, AudioObjectPropertyElement element) = 0;
    virtual AudioResult<bool> isVolumeScalarSettable(AudioObjectID device, AudioObjectPropertyElement element) = 0;
    virtual AudioResult<float> volumeScalar(AudioObjectID device, AudioObjectPropertyElement element) = 0;
    virtual OSStatus setVolumeScalar(AudioObjectID device, AudioObjectPropertyElement element, float value) = 0;
    // Number of streams in kAudioObjectPropertyScopeInput or kAudioObjectPropertyScopeOutput ('stm#').
    virtual AudioResult<std::uint32_t> streamCount(AudioObjectID device, AudioObjectPropertyScope scope) = 0;
    // Output channels: the sum of the channel counts of the output stream configuration ('slay',
    // output scope). 0 for a device without outputs (a microphone).
    virtual AudioResult<std::uint32_t> outputChannelCount(AudioObjectID device) = 0;
    // Active sub-devices of an aggregate device ('agrp', output scope); the first is the one that
    // plays. Fails for a device that is not an aggregate.
    virtual AudioResult<std::vector<AudioObjectID>> activeSubDevices(AudioObjectID aggregateDevice) = 0;

    // ---- Process objects (global scope) ---------------------------------------------------------

    // Process id of a process object ('ppid').
    virtual AudioResult<ProcessID> processPID(AudioObjectID process) = 0;
    // Whether the process is producing output now ('piro').
    virtual AudioResult<bool> processIsRunningOutput(AudioObjectID process) = 0;
    // Whether the process is doing audio input or output now ('pir?').
    virtual AudioResult<bool> processIsRunning(AudioObjectID process) = 0;
    // UID of the output device the user routed the process's streams to, where the sound server
    // keeps such a choice per stream; fails when the streams follow the default output.
    virtual AudioResult<std::string> processPreferredOutputDevice(AudioObjectID) {
        return AudioResult<std::string>::failure(kAudioHardwareUnknownPropertyError);
    }

    // ---- Property listeners ---------------------------------------------------------------------

    // Registers `proc` with `clientData` for changes of `address` on `object` (the pair proc and
    // client data identifies the registration). Listened addresses that the layer reports:
    // 'dev#', 'dOut', 'prs#' and 'srst' on the system object, 'piro' on a process object.
    // Notifications arrive on the layer's notification thread, one address per call.
    virtual OSStatus addPropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                         AudioObjectPropertyListenerProc proc, void* clientData) = 0;
    virtual OSStatus removePropertyListener(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                            AudioObjectPropertyListenerProc proc, void* clientData) = 0;
    // Registers `block` for changes of `address` on `object`, delivered by posting to `queue`
    // (the main queue of the Executor, as the engine uses it). `queue` must outlive the
    // registration. Removal needs the very block object that was registered; another block with the
    // same code does not match.
    virtual OSStatus addPropertyListenerBlock(AudioObjectID object, const AudioObjectPropertyAddress& address, Queue& queue,
                                              AudioObjectPropertyListenerBlockRef block) = 0;
    virtual OSStatus removePropertyListenerBlock(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                 Queue& queue, const AudioObjectPropertyListenerBlockRef& block) = 0;

    // ---- Process taps ---------------------------------------------------------------------------

    // Creates a process tap as described and returns its object id. Fails when a listed process
    // object does not exist or when the description lists none. With TapMuteBehavior::muted the
    // processes are silent at their source while the tap exists.
    virtual AudioResult<AudioObjectID> createProcessTap(const TapDescription& description) = 0;
    virtual OSStatus destroyProcessTap(AudioObjectID tap) = 0;
    // The tap's stream format ('tfmt'): sample rate and channels of what the tap delivers.
    virtual AudioResult<AudioStreamBasicDescription> tapFormat(AudioObjectID tap) = 0;

    // ---- Aggregate devices ----------------------------------------------------------------------

    // Creates an aggregate device as described and returns its device id. It then appears in
    // devices() (a 'dev#' change) with the description's UID and name. Fails when a tap UUID or a
    // sub-device UID names nothing present, or the UID is empty or already in use.
    virtual AudioResult<AudioObjectID> createAggregateDevice(const AggregateDeviceDescription& description) = 0;
    // Destroys an aggregate device created by this program; its render procedures are stopped first.
    virtual OSStatus destroyAggregateDevice(AudioObjectID aggregateDevice) = 0;

    // ---- Render procedures ----------------------------------------------------------------------

    // Registers `proc` with `clientData` on `device` (not yet running).
    virtual AudioResult<AudioDeviceIOProcID> createIOProcID(AudioObjectID device, AudioDeviceIOProc proc,
                                                            void* clientData) = 0;
    // Starts the registration: the procedure may be called on the device's real-time thread from
    // now on, possibly before this call returns.
    virtual OSStatus deviceStart(AudioObjectID device, AudioDeviceIOProcID procID) = 0;
    // Stops it; returns only after the last call has returned (see the contract above).
    virtual OSStatus deviceStop(AudioObjectID device, AudioDeviceIOProcID procID) = 0;
    // Stops (as deviceStop) and forgets the registration.
    virtual OSStatus destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID procID) = 0;

    // ---- Random source --------------------------------------------------------------------------

    // A uniformly distributed 32-bit number from the system's random source.
    virtual std::uint32_t randomUInt32() = 0;
};

}  // namespace tessaphone::platform
