#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dsp/CompressorPreset.h"
#include "dsp/EQPreset.h"
#include "engine/RecordingFormat.h"
#include "platform/AudioObjectID.h"

namespace tessaphone::engine {

// Smoothed linear levels of a tap, as the render callback last wrote them.
struct AudioLevel {
    float rms = 0;
    float peak = 0;

    friend bool operator==(const AudioLevel&, const AudioLevel&) = default;
};

// Files of a recording: `wet` the processed signal, `dry` the raw tapped one; absent = not
// recorded (or not started / not finished).
struct RecordingFiles {
    std::optional<std::filesystem::path> wet;
    std::optional<std::filesystem::path> dry;

    friend bool operator==(const RecordingFiles&, const RecordingFiles&) = default;
};

// Diagnostics of the last render callback of a tap.
struct TapDiagnostics {
    int inBufs = 0;        // input buffers in the last callback
    int inBytes = 0;       // byte size of input buffer 0
    float inPeak = 0;      // peak of input buffer 0, refreshed every 100th callback
    int copyCount = 0;     // buffers copied in the last callback
    float outPeakPre = 0;  // reserved; always 0

    friend bool operator==(const TapDiagnostics&, const TapDiagnostics&) = default;
};

// The tap manager as the controller sees it: every operation is keyed by process id and called
// on the main thread. An operation on a process without a tap changes nothing and returns the
// neutral value named in its line. Failures show only in results and log lines; nothing throws.
// Queries are not const: each one takes the manager's lock and may reach into a stage.
class AudioTapping {
public:
    using ProcessID = platform::ProcessID;
    using AudioObjectID = platform::AudioObjectID;

    virtual ~AudioTapping() = default;

    // Captures the process's audio (silenced at its source) and plays it through the processing
    // chain on the default output; looks the process object up when none is given. True on
    // success and when the process is tapped already.
    virtual bool createTap(ProcessID pid, std::optional<AudioObjectID> audioObjectID) = 0;
    // Tears the tap down and gives the process its own output back; no tap: nothing.
    virtual void removeTap(ProcessID pid) = 0;
    // removeTap for every tapped process.
    virtual void removeAllTaps() = 0;
    // Linear gain clamped to 0...2; also unmutes.
    virtual void setVolume(ProcessID pid, float volume) = 0;
    // The stored volume; absent without a tap.
    virtual std::optional<float> getVolume(ProcessID pid) = 0;
    // Mutes or unmutes the tap (gain 0 while muted).
    virtual void setMuted(ProcessID pid, bool muted) = 0;
    // Whether the tap is muted; false without a tap.
    virtual bool isMuted(ProcessID pid) = 0;
    // Whether the process is tapped.
    virtual bool hasTap(ProcessID pid) = 0;
    // Plays the tap on the device with that UID, or on the default output (following it) when
    // absent; false on failure and without a tap.
    virtual bool routeToDevice(ProcessID pid, std::optional<std::string> deviceUID) = 0;
    // The explicitly chosen output's UID; absent when following the default or without a tap.
    virtual std::optional<std::string> getOutputDeviceUID(ProcessID pid) = 0;
    // Gain in dB of one equaliser band (clamped to +/-12 dB; bands outside 0...9 ignored).
    virtual void setEQ(ProcessID pid, int band, float gain) = 0;
    // The equaliser's current gains; absent without a tap or before any setEQ.
    virtual std::optional<dsp::EQPreset> getEQ(ProcessID pid) = 0;
    // Current smoothed levels; absent without a tap.
    virtual std::optional<AudioLevel> getAudioLevel(ProcessID pid) = 0;
    // Balance clamped to -1 (left) ... +1 (right).
    virtual void setBalance(ProcessID pid, float balance) = 0;
    // The stored balance; absent without a tap.
    virtual std::optional<float> getBalance(ProcessID pid) = 0;
    // Switches the noise gate and sets its threshold in dB; disabling also reopens the gate.
    virtual void setNoiseGate(ProcessID pid, bool enabled, float threshold) = 0;
    // True while the gate is disabled, else whether it is open; absent without a tap.
    virtual std::optional<bool> isNoiseGateOpen(ProcessID pid) = 0;
    // Applies a compressor preset; a preset that is off (isOff) removes the compressor.
    virtual void setCompressor(ProcessID pid, const dsp::CompressorPreset& preset) = 0;
    // The compressor's current band settings; absent without a tap or without a compressor.
    virtual std::optional<dsp::CompressorPreset> getCompressor(ProcessID pid) = 0;
    // Per-band gain reduction in dB; absent without a tap or without a compressor.
    virtual std::optional<std::vector<float>> getCompressorGainReduction(ProcessID pid) = 0;
    // Starts recording in `directory` (files named from appName); the files begun, both absent
    // without a tap.
    virtual RecordingFiles startRecording(ProcessID pid, const std::string& appName, RecordingFormat format,
                                          const std::filesystem::path& directory, RecordingMode mode) = 0;
    // Stops both recorders; the finished files, both absent without a tap.
    virtual RecordingFiles stopRecording(ProcessID pid) = 0;
    // Whether the recorder of the current mode records; false without a tap.
    virtual bool isRecording(ProcessID pid) = 0;
    // Seconds the recorder of the current mode has been recording; 0 when idle or without a tap.
    virtual double recordingDuration(ProcessID pid) = 0;
    // Render callbacks since creation or the last re-route; 0 without a tap.
    virtual std::uint64_t getCallbackCount(ProcessID pid) = 0;
    // Diagnostics of the last callback; absent without a tap.
    virtual std::optional<TapDiagnostics> getDiagnostics(ProcessID pid) = 0;
    // Switches the limiter stage (created on first enable, kept when disabled).
    virtual void setLimiterEnabled(ProcessID pid, bool enabled) = 0;
    // Whether the limiter is on; false without a tap.
    virtual bool isLimiterEnabled(ProcessID pid) = 0;
    // Switches loudness normalisation (created on first enable, reset when disabled).
    virtual void setNormalizationEnabled(ProcessID pid, bool enabled) = 0;
    // Whether normalisation is on; false without a tap.
    virtual bool isNormalizationEnabled(ProcessID pid) = 0;
    // The normaliser's current gain in dB; absent without a tap or without a normaliser.
    virtual std::optional<float> getNormalizationGain(ProcessID pid) = 0;
    // Stereo width clamped to 0...2.5 (1 = unchanged).
    virtual void setStereoWidth(ProcessID pid, float width) = 0;
    // The stored width; absent without a tap.
    virtual std::optional<float> getStereoWidth(ProcessID pid) = 0;
    // Crossfeed amount clamped to 0...1 (the stage is created above 0.01).
    virtual void setCrossfeed(ProcessID pid, float amount) = 0;
    // The crossfeed amount; 0 without a tap or without a crossfeed, never absent.
    virtual float getCrossfeed(ProcessID pid) = 0;
    // The tap's sample rate and channel count as the sound server reports them now; absent
    // without a tap and while the format is not known yet (before the stream is negotiated).
    virtual std::optional<std::pair<double, int>> streamFormat(ProcessID pid) = 0;
};

}  // namespace tessaphone::engine
