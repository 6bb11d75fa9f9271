#pragma once

#include "engine/AudioTapping.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaphone::control::testing {

// A tap engine that keeps taps as a set and records every call as one line of text, for tests to
// compare, e.g. "createTap 42 7", "setVolume 42 0.5", "setEQ 42 3 6". Queries are not recorded.
class FakeTapEngine final : public engine::AudioTapping {
public:
    // What the next calls answer.
    std::set<ProcessID> failCreate;  // createTap fails for these pids
    bool routeSucceeds = true;
    std::map<ProcessID, std::string> streamRoutes;  // the output a new tap starts on, as the engine reports it
    std::optional<std::vector<float>> gainReduction;
    std::optional<bool> gateOpen;
    std::optional<std::pair<double, int>> format;  // what streamFormat answers for a tapped pid
    engine::RecordingFiles stopFiles;              // what stopRecording returns for a tapped pid

    std::vector<std::string> calls;
    std::set<ProcessID> taps;

    // The recorded calls for one pid, and the calls of one kind (the text up to the first space).
    std::vector<std::string> callsFor(ProcessID pid) const;
    std::vector<std::string> callsNamed(const std::string& name) const;
    void clearCalls() { calls.clear(); }

    bool createTap(ProcessID pid, std::optional<AudioObjectID> audioObjectID) override;
    void removeTap(ProcessID pid) override;
    void removeAllTaps() override;
    void setVolume(ProcessID pid, float volume) override;
    std::optional<float> getVolume(ProcessID pid) override;
    void setMuted(ProcessID pid, bool muted) override;
    bool isMuted(ProcessID pid) override;
    bool hasTap(ProcessID pid) override { return taps.count(pid) != 0; }
    bool routeToDevice(ProcessID pid, std::optional<std::string> deviceUID) override;
    std::optional<std::string> getOutputDeviceUID(ProcessID pid) override;
    void setEQ(ProcessID pid, int band, float gain) override;
    std::optional<dsp::EQPreset> getEQ(ProcessID pid) override;
    std::optional<engine::AudioLevel> getAudioLevel(ProcessID pid) override;
    void setBalance(ProcessID pid, float balance) override;
    std::optional<float> getBalance(ProcessID pid) override;
    void setNoiseGate(ProcessID pid, bool enabled, float threshold) override;
    std::optional<bool> isNoiseGateOpen(ProcessID pid) override;
    void setCompressor(ProcessID pid, const dsp::CompressorPreset& preset) override;
    std::optional<dsp::CompressorPreset> getCompressor(ProcessID pid) override;
    std::optional<std::vector<float>> getCompressorGainReduction(ProcessID pid) override;
    engine::RecordingFiles startRecording(ProcessID pid, const std::string& appName, engine::RecordingFormat format,
                                          const std::filesystem::path& directory, engine::RecordingMode mode) override;
    engine::RecordingFiles stopRecording(ProcessID pid) override;
    bool isRecording(ProcessID pid) override;
    double recordingDuration(ProcessID pid) override;
    std::uint64_t getCallbackCount(ProcessID pid) override;
    std::optional<engine::TapDiagnostics> getDiagnostics(ProcessID pid) override;
    void setLimiterEnabled(ProcessID pid, bool enabled) override;
    bool isLimiterEnabled(ProcessID pid) override;
    void setNormalizationEnabled(ProcessID pid, bool enabled) override;
    bool isNormalizationEnabled(ProcessID pid) override;
    std::optional<float> getNormalizationGain(ProcessID pid) override;
    void setStereoWidth(ProcessID pid, float width) override;
    std::optional<float> getStereoWidth(ProcessID pid) override;
    void setCrossfeed(ProcessID pid, float amount) override;
    float getCrossfeed(ProcessID pid) override;
    std::optional<std::pair<double, int>> streamFormat(ProcessID pid) override;

private:
    void record(std::string line) { calls.push_back(std::move(line)); }
};

}  // namespace tessaphone::control::testing
