#pragma once

#include "platform/AudioSystem.h"
#include "platform/pipewire/PipeWireOptions.h"

#include <memory>
#include <string>

namespace tessaphone::platform {

// The audio system on a PipeWire sound server (see AudioSystem for the contract).
//
// Devices are the server's Audio/Sink nodes (id = object.serial) plus our own aggregate devices;
// a process object is a process id with a connected client that has created an output stream (it
// stays while the client closes its streams and opens new ones); a process tap is a null sink of our
// own named "Tessaphone_<pid>" to which the process's streams are moved; an aggregate device is a
// filter of our own between that sink's monitor and an output device, whose real-time callback
// runs the render procedures. Everything created on the server belongs to our connection and
// vanishes with it; streams are moved back at destruction.
class PipeWireAudioSystem final : public AudioSystem {
public:
    // Connects; null when no server answers in time.
    static std::unique_ptr<PipeWireAudioSystem> connect(const PipeWireOptions& options = {});
    ~PipeWireAudioSystem() override;
    PipeWireAudioSystem(const PipeWireAudioSystem&) = delete;
    PipeWireAudioSystem& operator=(const PipeWireAudioSystem&) = delete;

    // Moves every tapped stream back to the output it played on before it was tapped. The taps
    // stay, but new streams are no longer moved to them. Called by the destructor and by the
    // signal guard; safe to call more than once.
    void restoreStreams();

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
    AudioResult<std::string> processPreferredOutputDevice(AudioObjectID process) override;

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

    struct Impl;

private:
    explicit PipeWireAudioSystem(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The program's way in: the PipeWire audio system when a server answers, else null (the caller
// then falls back to the simulated system).
std::unique_ptr<AudioSystem> connectPipeWire(const PipeWireOptions& options = {});

}  // namespace tessaphone::platform
