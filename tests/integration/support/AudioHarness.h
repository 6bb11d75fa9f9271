#pragma once

#include "platform/AudioObjectPropertyAddress.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace tessaphone::platform {
class AudioSystem;
}

namespace tessaphone::testing {

// Whether this run was promised a sound server (scripts/test starts one and sets
// TESSAPHONE_REQUIRE_SOUND_SERVER=1): then a test that finds none fails instead of skipping.
bool soundServerRequired();

// Ends the test when `connected` is false: a failure when the run requires a sound server, a skip
// otherwise. For SetUp and test bodies (which include gtest).
#define TESSAPHONE_NEED_SOUND_SERVER(connected)                                      \
    do {                                                                             \
        if (connected) break;                                                        \
        if (::tessaphone::testing::soundServerRequired())                            \
            GTEST_FAIL() << "no PipeWire server answers, and this run requires one"; \
        GTEST_SKIP() << "no PipeWire server answers (scripts/test starts one)";      \
    } while (false)

// Waits until no other test process uses the sound server, then keeps it for the rest of this
// process (the lock ends with the process). Every test that plays or records calls it first.
void lockSoundServer();

// A child process started from an argument list (no shell); killed and reaped when dropped.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    void signal(int sig);
    // Waits for the exit; returns the wait status, or -1 when it did not end in time.
    int wait(double seconds = 10);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

// A second output: a null sink (by default named "second_speaker", described "Second") loaded
// through the PulseAudio server, unloaded when dropped, however the test ended: the server serves
// the tests that come after this one.
class SecondSink {
public:
    explicit SecondSink(const std::string& name = "second_speaker", const std::string& description = "Second");
    ~SecondSink();
    SecondSink(const SecondSink&) = delete;
    SecondSink& operator=(const SecondSink&) = delete;
    bool loaded() const { return loaded_; }
    // Unloads it now, as a user removes a device; whether the server did.
    bool unload();

private:
    bool loaded_ = false;
};

// Makes `sink` the default output as a user does (pactl); the fake speaker is the default again
// when dropped, however the test ended.
class DefaultSinkChoice {
public:
    explicit DefaultSinkChoice(const std::string& sink);
    ~DefaultSinkChoice();
    DefaultSinkChoice(const DefaultSinkChoice&) = delete;
    DefaultSinkChoice& operator=(const DefaultSinkChoice&) = delete;
    bool chosen() const { return chosen_; }
    // Makes the fake speaker the default again now; whether the server did.
    bool undo();

private:
    bool chosen_ = false;
};

// Puts the fake speaker back at full volume and unmuted when dropped, however the test ended: the
// tests given this server later listen to that speaker, and the session manager keeps the volume
// it last had, even across a restart of the server. For a test whose program moves the master
// volume.
class SpeakerVolumeKept {
public:
    SpeakerVolumeKept() = default;
    ~SpeakerVolumeKept();
    SpeakerVolumeKept(const SpeakerVolumeKept&) = delete;
    SpeakerVolumeKept& operator=(const SpeakerVolumeKept&) = delete;
};

// A folder of its own for one test, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

enum class SineChannels { both, rightOnly };

// A stereo sine as a 16-bit WAV file at 48 kHz.
void writeSineWav(const std::string& path, double frequency, double amplitude, double seconds,
                  SineChannels channels = SineChannels::both);

// Interleaved stereo float samples of a WAV file (16-bit or 32-bit float PCM).
struct Recording {
    double sampleRate = 0;
    unsigned channels = 0;
    std::vector<float> samples;
    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
};
Recording readWav(const std::string& path);

// How long the sound server and its session manager may take to carry out a change of the graph
// (a stream moved, a link made, a client listed) on a loaded machine. Waits end as soon as the
// change shows; only a change that never comes waits this long.
inline constexpr double kGraphSeconds = 30;

// The length of the tones the tests play: longer than any test may run (ctest ends one at 300 s).
// A test that retakes its recordings on a loaded machine may run past a minute, and a take after
// the tone's end holds silence, which reads as a fault of the path.
inline constexpr double kToneSeconds = 300;

// Runs a command under a private X server that picks a free display number itself, so that runs
// started at one moment never take the same one: `kWithDisplay [--screen WxHxDEPTH] command…`.
inline constexpr const char* kWithDisplay = TESSAPHONE_SOURCE_DIR "/tests/views/with-display";

// Stereo 32-bit float frames written so far to the WAV file at `path` (0 before its data begins).
std::size_t framesWritten(const std::string& path);

// Records what a sink plays (its monitor) from construction until stop().
class SinkRecording {
public:
    SinkRecording(const std::string& sinkName, const std::string& path);
    bool running() { return recorder_.running(); }
    Recording stop();

private:
    std::string path_;
    ChildProcess recorder_;
};

// Records what `sinkName` plays (its monitor) until the recording holds `seconds` of sound: on a
// loaded machine the recorder may start late or the graph fall behind the wall clock.
Recording recordSink(const std::string& sinkName, double seconds, const std::string& path);

// Plays `wav` in a loop-free pw-play client named `appName`.
std::unique_ptr<ChildProcess> startPlayer(const std::string& wav, const std::string& appName);

// Starts this executable as a long-lived stream client (support/StreamClient.cpp) playing a sine
// of `frequency` at amplitude 0.25; SIGUSR1 closes or reopens its stream.
std::unique_ptr<ChildProcess> startStreamClient(double frequency);

// RMS level in dBFS of the left channel from `skipSeconds` on (-inf for silence).
double rmsDb(const Recording& r, double skipSeconds = 0.25);

// Whether an output port of node `fromNode` is linked to an input port of node `toNode` (as
// pw-link lists them, by node name).
bool linked(const std::string& fromNode, const std::string& toNode);

// Moves every playing stream to `sink` as a user does in a volume control (pactl), again while
// `streamNode` does not play there yet (the session manager may not know a new sink at first);
// true once it does.
bool routeEveryStreamTo(const std::string& sink, const std::string& streamNode);

// Values of every target.object key in the "default" metadata.
std::vector<std::string> streamTargets();
// Values of every `key` entry in the "default" metadata, as the server has them.
std::vector<std::string> defaultMetadataValues(const std::string& key);

// Values of target.object keys in the "default" metadata that name one of our tap sinks.
std::vector<std::string> tapTargets();

// Path of the running executable.
std::string selfExecutable();

// The folder of the private sound server that scripts/audio-services started (its runtime folder
// is DIR/run), or empty when the server is someone else's: only such a server may be restarted.
std::string privateServicesFolder();

// RMS level in dBFS of the left channel in each `windowSeconds` of the recording from
// `skipSeconds` on, in order (-inf for a silent window).
std::vector<double> windowLevelsDb(const Recording& r, double windowSeconds, double skipSeconds = 0);

// Steady level in dBFS of the left channel: the median of the RMS levels of 50 ms windows from
// `skipSeconds` on, so that one short gap while the session manager re-links does not count.
double steadyLevelDb(const Recording& r, double skipSeconds = 0.25);

// Polls `condition` every 20 ms until it holds or `seconds` pass.
bool waitUntil(const std::function<bool()>& condition, double seconds);

// The process object `system` lists for the client with `pid`; kAudioObjectUnknown while none.
platform::AudioObjectID processObjectOf(platform::AudioSystem& system, pid_t pid);

}  // namespace tessaphone::testing
