/*
 * Puts the tap-engine interface over an embedded FakeTapEngine, which records every command and
 * answers every query for a stored setting. The measured values come instead from public maps that
 * a test fills per pid: levels, callback counts, input peak, recording duration, compressor gain
 * reduction and normalization gain, along with the files a recording start returns. Each scripted
 * answer is first checked against tapped(), which reads the recorder's taps. So a value written
 * into a map shows only while the recorder holds a tap for that pid. The maps and the recorder are
 * the only state, and a test may change a map between controller steps to change what the next
 * query sees.
 */
#pragma once

#include "support/FakeTapEngine.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaphone::control::testing {

// The recording fake tap engine with scripted answers for the queries the level loop, the stall
// check, the dead-tap watch and the recording control ask. Every answer is given only for a pid
// that has a tap, as the real engine does. Calls are recorded by `recorder` (see FakeTapEngine).
class ScriptedTapEngine final : public engine::AudioTapping {
public:
    // Every forwarded call lands here. Its calls list and taps set are the state that calls() and
    // tapped() read, so the scripted answers and the recording can never disagree about which pids
    // are tapped.
    FakeTapEngine recorder;

    // Read by getAudioLevel. A tapped pid without an entry gets a default-constructed AudioLevel
    // rather than nullopt.
    std::map<ProcessID, engine::AudioLevel> levels;
    // Read by getCallbackCount. It gives 0 when the pid is untapped or has no entry, so a count
    // changes only when a test writes a new value here.
    std::map<ProcessID, std::uint64_t> callbackCounts;
    std::map<ProcessID, float> inputPeaks;  // the diagnostics' inPeak; 0 when absent
    // Read by recordingDuration. It gives 0.0 for an untapped pid or one with no entry.
    std::map<ProcessID, double> durations;
    // Unlike levels, a tapped pid with no entry here gives nullopt, not an empty vector.
    std::map<ProcessID, std::vector<float>> gainReductions;
    // A tapped pid with no entry gives nullopt, the same as an untapped pid.
    std::map<ProcessID, float> normalizationGains;
    engine::RecordingFiles startFiles;  // what startRecording returns for a tapped pid

    // Returns the recorder's own list by reference, so a test can inspect it or clear it between
    // phases. ScriptedMixerTest's indexOf and countOf search this list.
    std::vector<std::string>& calls() { return recorder.calls; }
    // This is the single gate for every scripted answer. hasTap answers from it too, so the
    // controller sees the same tap set that gates the maps.
    bool tapped(ProcessID pid) const { return recorder.taps.count(pid) != 0; }

    bool createTap(ProcessID pid, std::optional<AudioObjectID> id) override { return recorder.createTap(pid, id); }
    void removeTap(ProcessID pid) override { recorder.removeTap(pid); }
    void removeAllTaps() override { recorder.removeAllTaps(); }
    void setVolume(ProcessID pid, float volume) override { recorder.setVolume(pid, volume); }
    std::optional<float> getVolume(ProcessID pid) override { return recorder.getVolume(pid); }
    void setMuted(ProcessID pid, bool muted) override { recorder.setMuted(pid, muted); }
    bool isMuted(ProcessID pid) override { return recorder.isMuted(pid); }
    bool hasTap(ProcessID pid) override { return tapped(pid); }
    bool routeToDevice(ProcessID pid, std::optional<std::string> uid) override {
        return recorder.routeToDevice(pid, std::move(uid));
    }
    std::optional<std::string> getOutputDeviceUID(ProcessID pid) override { return recorder.getOutputDeviceUID(pid); }
    void setEQ(ProcessID pid, int band, float gain) override { recorder.setEQ(pid, band, gain); }
    std::optional<dsp::EQPreset> getEQ(ProcessID pid) override { return recorder.getEQ(pid); }
    // For example, with levels empty, pid 7 gives nullopt before createTap and AudioLevel{} after
    // it, while the recorder holds the tap.
    std::optional<engine::AudioLevel> getAudioLevel(ProcessID pid) override {
        if (!tapped(pid)) return std::nullopt;
        auto found = levels.find(pid);
        return found != levels.end() ? found->second : engine::AudioLevel{};
    }
    void setBalance(ProcessID pid, float balance) override { recorder.setBalance(pid, balance); }
    std::optional<float> getBalance(ProcessID pid) override { return recorder.getBalance(pid); }
    void setNoiseGate(ProcessID pid, bool enabled, float threshold) override {
        recorder.setNoiseGate(pid, enabled, threshold);
    }
    std::optional<bool> isNoiseGateOpen(ProcessID pid) override { return recorder.isNoiseGateOpen(pid); }
    void setCompressor(ProcessID pid, const dsp::CompressorPreset& preset) override { recorder.setCompressor(pid, preset); }
    std::optional<dsp::CompressorPreset> getCompressor(ProcessID pid) override { return recorder.getCompressor(pid); }
    std::optional<std::vector<float>> getCompressorGainReduction(ProcessID pid) override {
        auto found = gainReductions.find(pid);
        if (!tapped(pid) || found == gainReductions.end()) return std::nullopt;
        return found->second;
    }
    // The call is forwarded first, so even an untapped pid leaves a recorded startRecording. Only
    // a tapped pid gets startFiles back; any other pid gets an empty RecordingFiles.
    engine::RecordingFiles startRecording(ProcessID pid, const std::string& appName, engine::RecordingFormat format,
                                          const std::filesystem::path& directory, engine::RecordingMode mode) override {
        recorder.startRecording(pid, appName, format, directory, mode);
        return tapped(pid) ? startFiles : engine::RecordingFiles{};
    }
    // The stop result comes from the recorder, not from startFiles, so it need not match what the
    // start returned.
    engine::RecordingFiles stopRecording(ProcessID pid) override { return recorder.stopRecording(pid); }
    bool isRecording(ProcessID pid) override { return recorder.isRecording(pid); }
    double recordingDuration(ProcessID pid) override {
        auto found = durations.find(pid);
        return tapped(pid) && found != durations.end() ? found->second : 0.0;
    }
    std::uint64_t getCallbackCount(ProcessID pid) override {
        auto found = callbackCounts.find(pid);
        return tapped(pid) && found != callbackCounts.end() ? found->second : 0;
    }
    // Only inPeak is overwritten. Every other diagnostics field keeps its default value even for a
    // tapped pid.
    std::optional<engine::TapDiagnostics> getDiagnostics(ProcessID pid) override {
        if (!tapped(pid)) return std::nullopt;
        engine::TapDiagnostics diagnostics;
        if (auto found = inputPeaks.find(pid); found != inputPeaks.end()) diagnostics.inPeak = found->second;
        return diagnostics;
    }
    void setLimiterEnabled(ProcessID pid, bool enabled) override { recorder.setLimiterEnabled(pid, enabled); }
    bool isLimiterEnabled(ProcessID pid) override { return recorder.isLimiterEnabled(pid); }
    void setNormalizationEnabled(ProcessID pid, bool enabled) override { recorder.setNormalizationEnabled(pid, enabled); }
    bool isNormalizationEnabled(ProcessID pid) override { return recorder.isNormalizationEnabled(pid); }
    std::optional<float> getNormalizationGain(ProcessID pid) override {
        auto found = normalizationGains.find(pid);
        if (!tapped(pid) || found == normalizationGains.end()) return std::nullopt;
        return found->second;
    }
    void setStereoWidth(ProcessID pid, float width) override { recorder.setStereoWidth(pid, width); }
    std::optional<float> getStereoWidth(ProcessID pid) override { return recorder.getStereoWidth(pid); }
    void setCrossfeed(ProcessID pid, float amount) override { recorder.setCrossfeed(pid, amount); }
    float getCrossfeed(ProcessID pid) override { return recorder.getCrossfeed(pid); }
    std::optional<std::pair<double, int>> streamFormat(ProcessID pid) override { return recorder.streamFormat(pid); }
};

}  // namespace tessaphone::control::testing
