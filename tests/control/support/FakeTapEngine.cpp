/*
 * Implements the fake tap engine. Each setter and lifecycle call becomes one text line: the call's
 * name, then its arguments joined by single spaces. Getters return fixed empty values or the
 * answers the test preset, and several of those answers hold only while the pid is in taps.
 * callsFor and callsNamed filter the log by its second and first word.
 */
#include "support/FakeTapEngine.h"

#include <sstream>

namespace tessaphone::control::testing {

namespace {

// Streams each argument after a space, so line("setEQ", 42, 3, 6.0f) gives "setEQ 42 3 6"; floats
// use the stream's default format, so 1.0f prints as "1" and 0.5f as "0.5".
template <typename... Args>
std::string line(const char* name, const Args&... args) {
    std::ostringstream text;
    text << name;
    ((text << ' ' << args), ...);
    return text.str();
}

const char* flag(bool value) { return value ? "true" : "false"; }

}  // namespace

// Matches the second word exactly: with pid 4 the mark is " 4", which "setVolume 4 0.5" holds but
// "createTap 42 7" does not, since there the span up to the next space is " 42".
std::vector<std::string> FakeTapEngine::callsFor(ProcessID pid) const {
    const std::string mark = " " + std::to_string(pid);
    std::vector<std::string> found;
    for (const auto& call : calls) {
        auto space = call.find(' ');
        // A line with no space, such as "removeAllTaps", names no pid and is never returned.
        if (space == std::string::npos) continue;
        auto next = call.find(' ', space + 1);
        if (call.substr(space, next == std::string::npos ? std::string::npos : next - space) == mark) found.push_back(call);
    }
    return found;
}

std::vector<std::string> FakeTapEngine::callsNamed(const std::string& name) const {
    std::vector<std::string> found;
    for (const auto& call : calls)
        if (call.substr(0, call.find(' ')) == name) found.push_back(call);
    return found;
}

bool FakeTapEngine::createTap(ProcessID pid, std::optional<AudioObjectID> audioObjectID) {
    // The call is logged before the failure check, so a failed create still shows in calls.
    record(audioObjectID ? line("createTap", pid, *audioObjectID) : line("createTap", pid, "none"));
    // A pid in failCreate is never added to taps, so every later query that needs a tap treats it
    // as untapped.
    if (failCreate.count(pid)) return false;
    taps.insert(pid);
    return true;
}

void FakeTapEngine::removeTap(ProcessID pid) {
    record(line("removeTap", pid));
    taps.erase(pid);
}

void FakeTapEngine::removeAllTaps() {
    record("removeAllTaps");
    taps.clear();
}

void FakeTapEngine::setVolume(ProcessID pid, float volume) { record(line("setVolume", pid, volume)); }
std::optional<float> FakeTapEngine::getVolume(ProcessID) { return std::nullopt; }
void FakeTapEngine::setMuted(ProcessID pid, bool muted) { record(line("setMuted", pid, flag(muted))); }
bool FakeTapEngine::isMuted(ProcessID) { return false; }

bool FakeTapEngine::routeToDevice(ProcessID pid, std::optional<std::string> deviceUID) {
    record(line("routeToDevice", pid, deviceUID ? *deviceUID : std::string("default")));
    // Routing is logged even when it fails; it succeeds only if routeSucceeds is set and the pid
    // holds a tap.
    return routeSucceeds && taps.count(pid);
}

std::optional<std::string> FakeTapEngine::getOutputDeviceUID(ProcessID pid) {
    auto route = streamRoutes.find(pid);
    // Answers only for a tapped pid that has an entry in streamRoutes; this query is not logged.
    if (route == streamRoutes.end() || !taps.count(pid)) return std::nullopt;
    return route->second;
}
void FakeTapEngine::setEQ(ProcessID pid, int band, float gain) { record(line("setEQ", pid, band, gain)); }
std::optional<dsp::EQPreset> FakeTapEngine::getEQ(ProcessID) { return std::nullopt; }
std::optional<engine::AudioLevel> FakeTapEngine::getAudioLevel(ProcessID) { return std::nullopt; }
void FakeTapEngine::setBalance(ProcessID pid, float balance) { record(line("setBalance", pid, balance)); }
std::optional<float> FakeTapEngine::getBalance(ProcessID) { return std::nullopt; }

void FakeTapEngine::setNoiseGate(ProcessID pid, bool enabled, float threshold) {
    record(line("setNoiseGate", pid, flag(enabled), threshold));
}

// The preset gate state is reported only for tapped pids; an untapped pid gets no value.
std::optional<bool> FakeTapEngine::isNoiseGateOpen(ProcessID pid) { return taps.count(pid) ? gateOpen : std::nullopt; }

void FakeTapEngine::setCompressor(ProcessID pid, const dsp::CompressorPreset& preset) {
    // Only whether the preset is off is logged, not its settings.
    record(line("setCompressor", pid, preset.isOff() ? "off" : "on"));
}

std::optional<dsp::CompressorPreset> FakeTapEngine::getCompressor(ProcessID) { return std::nullopt; }

std::optional<std::vector<float>> FakeTapEngine::getCompressorGainReduction(ProcessID pid) {
    return taps.count(pid) ? gainReduction : std::nullopt;
}

engine::RecordingFiles FakeTapEngine::startRecording(ProcessID pid, const std::string& appName, engine::RecordingFormat,
                                                     const std::filesystem::path&, engine::RecordingMode) {
    record(line("startRecording", pid, appName));
    return {};
}

engine::RecordingFiles FakeTapEngine::stopRecording(ProcessID pid) {
    record(line("stopRecording", pid));
    // Stopping does not remove the tap; the preset files are returned only while the pid is
    // tapped.
    return taps.count(pid) ? stopFiles : engine::RecordingFiles{};
}

bool FakeTapEngine::isRecording(ProcessID) { return false; }
double FakeTapEngine::recordingDuration(ProcessID) { return 0; }
std::uint64_t FakeTapEngine::getCallbackCount(ProcessID) { return 0; }
std::optional<engine::TapDiagnostics> FakeTapEngine::getDiagnostics(ProcessID) { return std::nullopt; }
void FakeTapEngine::setLimiterEnabled(ProcessID pid, bool enabled) {
    record(line("setLimiterEnabled", pid, flag(enabled)));
}
bool FakeTapEngine::isLimiterEnabled(ProcessID) { return false; }

void FakeTapEngine::setNormalizationEnabled(ProcessID pid, bool enabled) {
    record(line("setNormalizationEnabled", pid, flag(enabled)));
}

bool FakeTapEngine::isNormalizationEnabled(ProcessID) { return false; }
std::optional<float> FakeTapEngine::getNormalizationGain(ProcessID) { return std::nullopt; }
void FakeTapEngine::setStereoWidth(ProcessID pid, float width) { record(line("setStereoWidth", pid, width)); }
std::optional<float> FakeTapEngine::getStereoWidth(ProcessID) { return std::nullopt; }
void FakeTapEngine::setCrossfeed(ProcessID pid, float amount) { record(line("setCrossfeed", pid, amount)); }
float FakeTapEngine::getCrossfeed(ProcessID) { return 0; }

std::optional<std::pair<double, int>> FakeTapEngine::streamFormat(ProcessID pid) {
    return taps.count(pid) ? format : std::nullopt;
}

}  // namespace tessaphone::control::testing
