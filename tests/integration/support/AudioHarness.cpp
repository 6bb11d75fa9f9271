/*
 * Helpers for the real-audio integration tests: child processes started from argument lists,
 * guards that put the sound server's state back when dropped, WAV files written and read, level
 * measures, and polls of the graph through the output of pw-link, pactl and pw-metadata.
 * ChildProcess carries every command-line call, and the guards and graph queries all run through
 * it or through popen. waitUntil drives the polls. lockSoundServer holds a process-wide file lock
 * in a static, so a test calls it before it touches the server.
 */
#include "support/AudioHarness.h"

#include "platform/AudioSystem.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so that each child gets this process's environment as it stands now,
// including variables set at run time.
extern char** environ;

namespace tessaphone::testing {

SecondSink::SecondSink(const std::string& name, const std::string& description) {
    ChildProcess load({"pactl", "load-module", "module-null-sink", "sink_name=" + name,
                       "sink_properties=node.description=" + description});
    // wait() returns the raw wait status, or -1 on timeout, so only a pactl that exited with 0
    // marks the sink loaded.
    loaded_ = load.wait() == 0;
}

SecondSink::~SecondSink() {
    if (loaded_) unload();
}

bool SecondSink::unload() {
    // Cleared before the call so that a failed unload is not tried again by the destructor.
    loaded_ = false;
    return ChildProcess({"pactl", "unload-module", "module-null-sink"}).wait() == 0;
}

DefaultSinkChoice::DefaultSinkChoice(const std::string& sink) {
    chosen_ = ChildProcess({"pactl", "set-default-sink", sink}).wait() == 0;
}

DefaultSinkChoice::~DefaultSinkChoice() {
    if (chosen_) undo();
}

bool DefaultSinkChoice::undo() {
    chosen_ = false;
    // Always restores "fake_speaker", whatever the default was before the choice.
    return ChildProcess({"pactl", "set-default-sink", "fake_speaker"}).wait() == 0;
}

SpeakerVolumeKept::~SpeakerVolumeKept() {
    // pactl returns once the server has carried out the change.
    ChildProcess({"pactl", "set-sink-volume", "fake_speaker", "100%"}).wait();
    // Results are ignored: a destructor has no way to report them.
    ChildProcess({"pactl", "set-sink-mute", "fake_speaker", "0"}).wait();
}

bool soundServerRequired() {
    const char* required = std::getenv("TESSAPHONE_REQUIRE_SOUND_SERVER");
    // Only the exact value "1" counts; an unset variable or any other value means not required.
    return required && std::string(required) == "1";
}

void lockSoundServer() {
    // The lambda runs once per process, and the descriptor is never closed, so the lock lasts
    // until exit. O_CLOEXEC keeps spawned children from holding it after this process ends. If
    // open fails, the negative fd is kept and the process goes on without the lock.
    static const int held = [] {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::string path = std::string(runtime ? runtime : "/tmp") + "/tessaphone-audio-tests.lock";
        int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // flock blocks until the lock is free; a signal interrupts it with EINTR and it is
            // asked again, while any other error leaves the loop unlocked.
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
        return fd;
    }();
    (void)held;
}

// The arguments are taken by value so that the char pointers in argv point into strings that live
// through the spawn.
ChildProcess::ChildProcess(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        throw std::runtime_error("could not start " + arguments.front());
    }
}

ChildProcess::~ChildProcess() {
    // Killed and then reaped, so that a dropped child leaves no zombie behind.
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

bool ChildProcess::running() {
    if (reaped_) return false;
    // Reaped only once: waitpid with WNOHANG returns the pid once the child has ended and fills
    // status_.
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    return !reaped_;
}

void ChildProcess::signal(int sig) {
    if (!reaped_) ::kill(pid_, sig);
}

// Polls every 10 ms. status_ is a raw wait status, so an exit code of 1 reads as 256, and only a
// clean exit reads as 0.
int ChildProcess::wait(double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (running()) {
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaphone-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place, giving the created folder's name.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Errors are swallowed so that the destructor never throws.
    std::filesystem::remove_all(path_, ignored);
}

namespace {

void put32(std::ofstream& out, std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); }
void put16(std::ofstream& out, std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); }

}  // namespace

void writeSineWav(const std::string& path, double frequency, double amplitude, double seconds, SineChannels channels) {
    const std::uint32_t rate = 48000;
    // For 300 s this is 14,400,000 frames, or 57,600,000 data bytes at 4 bytes per stereo 16-bit
    // frame, which fits the 32-bit sizes.
    const std::uint32_t frames = std::uint32_t(seconds * rate);
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    // The 36 counts "WAVE", the 24-byte fmt chunk and the 8-byte data header.
    put32(out, 36 + frames * 4);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    // PCM, 2 channels, byte rate and block align for 4-byte frames, 16 bits per sample.
    put16(out, 1);
    put16(out, 2);
    put32(out, rate);
    put32(out, rate * 4);
    put16(out, 4);
    put16(out, 16);
    out.write("data", 4);
    put32(out, frames * 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        double v = amplitude * std::sin(2 * M_PI * frequency * i / rate);
        // An amplitude of 1 peaks at 32767; an amplitude of 0 writes silence of the full length.
        auto s = std::int16_t(std::lround(v * 32767.0));
        // The left sample is zeroed for rightOnly; the right one always carries the sine.
        put16(out, channels == SineChannels::both ? std::uint16_t(s) : 0);
        put16(out, std::uint16_t(s));
    }
}

Recording readWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Recording r;
    // Gives channels 0 and no samples, which rmsDb and windowLevelsDb read as silence.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0) return r;
    // Skips "RIFF", its size and "WAVE" to reach the first chunk.
    std::size_t pos = 12;
    std::uint16_t format = 0, bits = 0;
    auto u16 = [&](std::size_t at) {
        std::uint16_t v;
        std::memcpy(&v, &bytes[at], 2);
        return v;
    };
    auto u32 = [&](std::size_t at) {
        std::uint32_t v;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    };
    while (pos + 8 <= bytes.size()) {
        std::string id(&bytes[pos], 4);
        std::size_t size = u32(pos + 4);
        std::size_t body = pos + 8;
        if (id == "fmt " && body + 16 <= bytes.size()) {
            format = u16(body);
            r.channels = u16(body + 2);
            r.sampleRate = u32(body + 4);
            bits = u16(body + 14);
            // For the extensible format, the first two bytes of the sub-format GUID hold the
            // format code.
            if (format == 0xfffe && size >= 26) format = u16(body + 24);  // extensible: the sub-format
        } else if (id == "data") {
            // A size of 0xffffffff is read to the end of the file, and a truncated file is clamped
            // to its bytes.
            std::size_t end = std::min(bytes.size(), size == 0xffffffff ? bytes.size() : body + size);
            if (format == 3 && bits == 32) {
                for (std::size_t p = body; p + 4 <= end; p += 4) {
                    float f;
                    std::memcpy(&f, &bytes[p], 4);
                    r.samples.push_back(f);
                }
            } else if (format == 1 && bits == 16) {
                // 16-bit samples are divided by 32768, so they fall in [-1, 1).
                for (std::size_t p = body; p + 2 <= end; p += 2) r.samples.push_back(std::int16_t(u16(p)) / 32768.0f);
            }
            // Reading stops at the first data chunk; a format other than these two leaves samples
            // empty while channels is set.
            break;
        }
        // Chunks are padded to an even length.
        pos = body + size + (size & 1);
    }
    return r;
}

std::size_t framesWritten(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[512];
    in.read(head, sizeof head);
    const std::string start(head, std::size_t(in.gcount()));
    const auto data = start.find("data");
    if (data == std::string::npos) return 0;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    const std::size_t body = data + 8;
    // Counts 8-byte stereo float frames after the data header. For example, "data" at 36 and a
    // 124-byte file give (124 - 44) / 8 = 10 frames.
    return error || size < body ? 0 : (size - body) / (2 * sizeof(float));
}

SinkRecording::SinkRecording(const std::string& sinkName, const std::string& path)
    : path_((std::filesystem::remove(path), path)),
      recorder_({"pw-record", "--target", sinkName, "-P", "{ stream.capture.sink = true }", "--format", "f32", "--rate",
                 "48000", "--channels", "2", path}) {}

Recording SinkRecording::stop() {
    // SIGINT lets pw-record end the file itself before the bounded wait.
    recorder_.signal(SIGINT);
    recorder_.wait(kGraphSeconds);
    return readWav(path_);
}

Recording recordSink(const std::string& sinkName, double seconds, const std::string& path) {
    SinkRecording recording(sinkName, path);
    // For 2 s this waits for 96,000 frames, or until the recorder exits, for at most seconds +
    // kGraphSeconds.
    const auto wanted = std::size_t(seconds * 48000);
    waitUntil([&] { return framesWritten(path) >= wanted || !recording.running(); }, seconds + kGraphSeconds);
    return recording.stop();
}

std::unique_ptr<ChildProcess> startPlayer(const std::string& wav, const std::string& appName) {
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{"pw-play", "-P", "{ application.name = \"" + appName + "\" }", wav});
}

std::unique_ptr<ChildProcess> startStreamClient(double frequency) {
    return std::make_unique<ChildProcess>(
        std::vector<std::string>{"env", "TESSAPHONE_STREAM_CLIENT=" + std::to_string(frequency), selfExecutable()});
}

double rmsDb(const Recording& r, double skipSeconds) {
    // Only the left channel is summed. A sine at amplitude 0.25 has mean square 0.03125, which
    // gives about -15 dB.
    if (r.channels == 0) return -INFINITY;
    std::size_t first = std::size_t(skipSeconds * r.sampleRate);
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t f = first; f < r.frames(); ++f) {
        double v = r.samples[f * r.channels];
        sum += v * v;
        ++count;
    }
    if (count == 0 || sum == 0) return -INFINITY;
    return 10 * std::log10(sum / double(count));
}

bool linked(const std::string& fromNode, const std::string& toNode) {
    // A loaded server now and then never answers one client (short players hang so too); a poll
    // that waited on such a pw-link for ever would hang its test past any bound, so it is ended
    // and the poll reads "not linked" and asks again.
    FILE* pipe = ::popen("timeout --kill-after=1 10 pw-link -l -o 2>/dev/null", "r");
    if (!pipe) return false;
    std::string port;
    bool found = false;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        // A line starting with "  |-> " is a link of the last port line before it; any other line
        // names an output port.
        if (text.rfind("  |-> ", 0) == 0) {
            std::string target = text.substr(6);
            // The ":" suffix keeps a node whose name starts with fromNode or toNode from matching.
            if (port.rfind(fromNode + ":", 0) == 0 && target.rfind(toNode + ":", 0) == 0) found = true;
        } else {
            port = text;
        }
    }
    ::pclose(pipe);
    return found;
}

bool routeEveryStreamTo(const std::string& sink, const std::string& streamNode) {
    auto moveAll = [&] {
        FILE* pipe = ::popen("pactl list short sink-inputs", "r");
        if (!pipe) return false;
        std::vector<std::string> indices;
        char line[1024];
        while (std::fgets(line, sizeof line, pipe)) indices.emplace_back(line, std::strcspn(line, "\t"));
        ::pclose(pipe);
        for (const std::string& index : indices) {
            ChildProcess move({"pactl", "move-sink-input", index, sink});
            if (move.wait() != 0) return false;
        }
        // False when no stream plays yet, so the outer poll tries again.
        return !indices.empty();
    };
    // Each attempt moves every stream and then allows 1 s for the link to appear before it moves
    // them all again.
    return waitUntil([&] { return moveAll() && waitUntil([&] { return linked(streamNode, sink); }, 1); }, kGraphSeconds);
}

std::vector<std::string> streamTargets() { return defaultMetadataValues("target.object"); }

std::vector<std::string> defaultMetadataValues(const std::string& key) {
    std::vector<std::string> out;
    FILE* pipe = ::popen("pw-metadata -n default 2>/dev/null", "r");
    if (!pipe) return out;
    char line[1024];
    const std::string marker = "key:'" + key + "' value:'";
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        auto at = text.find(marker);
        if (at == std::string::npos) continue;
        std::string value = text.substr(at + marker.size());
        // The value ends at the next single quote.
        out.push_back(value.substr(0, value.find('\'')));
    }
    ::pclose(pipe);
    return out;
}

std::vector<std::string> tapTargets() {
    std::vector<std::string> out;
    for (std::string& value : streamTargets()) {
        // Keeps only the targets whose names start with "Tessaphone_".
        if (value.rfind("Tessaphone_", 0) == 0) out.push_back(std::move(value));
    }
    return out;
}

std::string selfExecutable() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

std::string privateServicesFolder() {
    const char* runtime = std::getenv("PIPEWIRE_RUNTIME_DIR");
    if (!runtime) return {};
    // The runtime folder's parent counts as the private server's folder only while it holds
    // pipewire.pid.
    std::filesystem::path dir = std::filesystem::path(runtime).parent_path();
    return std::filesystem::exists(dir / "pipewire.pid") ? dir.string() : std::string();
}

std::vector<double> windowLevelsDb(const Recording& r, double windowSeconds, double skipSeconds) {
    std::vector<double> levels;
    if (r.channels == 0 || r.sampleRate <= 0) return levels;
    // For 0.05 s at 48000 Hz a window is 2400 frames; a partial window at the end is dropped.
    const std::size_t window = std::size_t(windowSeconds * r.sampleRate);
    if (window == 0) return levels;
    for (std::size_t f = std::size_t(skipSeconds * r.sampleRate); f + window <= r.frames(); f += window) {
        double sum = 0;
        for (std::size_t k = f; k < f + window; ++k) sum += double(r.samples[k * r.channels]) * r.samples[k * r.channels];
        levels.push_back(sum > 0 ? 10 * std::log10(sum / double(window)) : -INFINITY);
    }
    return levels;
}

double steadyLevelDb(const Recording& r, double skipSeconds) {
    std::vector<double> levels = windowLevelsDb(r, 0.05, skipSeconds);
    if (levels.empty()) return -INFINITY;
    std::sort(levels.begin(), levels.end());
    // The median; with an even count it takes the upper middle, e.g. index 5 of 10.
    return levels[levels.size() / 2];
}

bool waitUntil(const std::function<bool()>& condition, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        // The condition is checked before the deadline, so it runs at least once even when seconds
        // is 0.
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

platform::AudioObjectID processObjectOf(platform::AudioSystem& system, pid_t pid) {
    for (platform::AudioObjectID p : system.processObjects().value) {
        // The first process object whose pid matches wins.
        if (system.processPID(p).value == pid) return p;
    }
    return platform::kAudioObjectUnknown;
}

}  // namespace tessaphone::testing
