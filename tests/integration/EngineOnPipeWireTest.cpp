#include "engine/AudioProcessDiscovery.h"
#include "engine/AudioTapManager.h"
#include "platform/Clock.h"
#include "platform/ThreadExecutor.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/ProcReader.h"
#include "platform/pipewire/PipeWireAudioSystem.h"
#include "support/AudioHarness.h"
#include "support/Listening.h"
#include "support/SinkCapture.h"
#include "support/SineGlitches.h"
#include "support/XrunCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <signal.h>
#include <thread>
#include <unistd.h>

using namespace tessaphone;
using namespace tessaphone::platform;
using namespace tessaphone::testing;

namespace {

// The engine on the real server: a tap manager whose main queue is a thread of its own; the
// tests call its operations on that queue, as the controller does on the main thread.
class EngineOnPipeWireTest : public ::testing::Test {
protected:
    void SetUp() override {
        lockSoundServer();
        system = PipeWireAudioSystem::connect();
        TESSAPHONE_NEED_SOUND_SERVER(system);
        executor = std::make_unique<ThreadExecutor>();
        onMain([&] { manager = std::make_unique<engine::AudioTapManager>(*system, *executor, clock); });
    }

    void TearDown() override {
        if (manager) onMain([&] { manager.reset(); });
        executor.reset();
        system.reset();
    }

    template <typename F>
    void onMain(F work) {
        executor->main().sync(work);
    }

    std::unique_ptr<ChildProcess> play(double frequency, const std::string& appName = "ToneApp") {
        std::string file = dir.file("tone" + std::to_string(int(frequency)) + ".wav");
        if (!std::filesystem::exists(file)) writeSineWav(file, frequency, 0.25, kToneSeconds);
        auto player = startPlayer(file, appName);
        EXPECT_TRUE(waitUntil([&] { return linked("pw-play", "fake_speaker"); }, kGraphSeconds));
        return player;
    }

    // The process object the system lists for `pid`, if any.
    AudioObjectID processOf(pid_t pid) { return processObjectOf(*system, pid); }

    bool tap(pid_t pid) {
        bool created = false;
        onMain([&] { created = manager->createTap(pid, std::nullopt); });
        return created;
    }

    // Waits until `sink` plays at `expectedDb` (within `tolerance`); `heard` receives the level.
    ::testing::AssertionResult hears(double expectedDb, const std::string& sink = "fake_speaker", double tolerance = 0.1,
                                     double* heard = nullptr) {
        return hearsLevel(sink, expectedDb, tolerance, dir.file(sink + ".wav"), heard);
    }

    ::testing::AssertionResult silent(const std::string& sink) { return hearsSilence(sink, dir.file(sink + ".wav")); }

    // The name of the default output as the audio system has it.
    std::string defaultOutputName() { return system->deviceUID(system->defaultOutputDevice().value).value; }

    // Waits until the stream of `pid`'s player plays into its tap.
    bool playsIntoItsTap(pid_t pid, const std::string& node = "pw-play") {
        return waitUntil([&] { return linked(node, "Tessaphone_" + std::to_string(pid)); }, kGraphSeconds);
    }

    const double toneLevel = 20 * std::log10(0.25 / std::sqrt(2.0));
    TempDir dir;
    SystemClock clock;
    std::unique_ptr<PipeWireAudioSystem> system;
    std::unique_ptr<ThreadExecutor> executor;
    std::unique_ptr<engine::AudioTapManager> manager;
};

void writeDesktopEntry(const std::string& dataDir, const std::string& id, const std::string& name, const std::string& exec,
                       const std::string& icon) {
    std::filesystem::create_directories(dataDir + "/applications");
    std::ofstream(dataDir + "/applications/" + id + ".desktop")
        << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec << " %U\nIcon=" << icon << "\n";
}

TEST_F(EngineOnPipeWireTest, discoveryListsEachClientAsAPlayingApplicationUntilItExits) {
    writeDesktopEntry(dir.path(), "org.example.ToneApp", "Tone App", "pw-play", "tone-app");
    writeDesktopEntry(dir.path(), "org.example.PulseTone", "Pulse Tone", "paplay", "pulse-tone");
    engine::AudioProcessDiscovery discovery(*system, ProcReader(), DesktopEntryIndex({dir.path()}), ::getpid());

    auto native = play(440);
    writeSineWav(dir.file("pulse.wav"), 440, 0.25, kToneSeconds);
    ChildProcess pulse({"paplay", "--client-name=PulseTone", dir.file("pulse.wav")});

    auto find = [&](pid_t pid) -> std::optional<engine::AudioApp> {
        auto apps = discovery.discoverAudioApps();
        if (!apps) return std::nullopt;
        for (const auto& app : *apps) {
            if (app.pid == pid) return app;
        }
        return std::nullopt;
    };
    std::optional<engine::AudioApp> nativeApp, pulseApp;
    ASSERT_TRUE(waitUntil(
        [&] {
            nativeApp = find(native->pid());
            pulseApp = find(pulse.pid());
            return nativeApp && nativeApp->isPlaying && pulseApp && pulseApp->isPlaying;
        },
        kGraphSeconds));
    EXPECT_EQ(nativeApp->name, "Tone App");
    EXPECT_EQ(nativeApp->bundleIdentifier, "org.example.ToneApp");
    EXPECT_EQ(nativeApp->icon, "tone-app");
    EXPECT_EQ(pulseApp->name, "Pulse Tone");
    EXPECT_EQ(pulseApp->bundleIdentifier, "org.example.PulseTone");
    EXPECT_EQ(pulseApp->icon, "pulse-tone");

    native->signal(SIGTERM);
    native->wait();
    EXPECT_TRUE(waitUntil([&] { return !find(native->pid()); }, kGraphSeconds));
    EXPECT_TRUE(find(pulse.pid())) << "the other client is still listed";
}

TEST_F(EngineOnPipeWireTest, anApplicationThatClosesItsStreamAndPlaysAgainStaysListedAndTapped) {
    writeDesktopEntry(dir.path(), "org.example.StreamApp", "Stream App", selfExecutable(), "stream-app");
    engine::AudioProcessDiscovery discovery(*system, ProcReader(), DesktopEntryIndex({dir.path()}), ::getpid());
    auto client = startStreamClient(440);
    ASSERT_TRUE(waitUntil([&] { return linked("stream-client", "fake_speaker"); }, kGraphSeconds));
    auto find = [&]() -> std::optional<engine::AudioApp> {
        auto apps = discovery.discoverAudioApps();
        if (!apps) return std::nullopt;
        for (const auto& app : *apps) {
            if (app.pid == client->pid() && app.name == "Stream App") return app;
        }
        return std::nullopt;
    };
    auto listed = [&] { return find().has_value(); };
    ASSERT_TRUE(waitUntil(listed, kGraphSeconds));
    ASSERT_TRUE(tap(client->pid()));
    onMain([&] { manager->setVolume(client->pid(), 0.5f); });
    std::string sink = "Tessaphone_" + std::to_string(client->pid());
    ASSERT_TRUE(waitUntil([&] { return linked("stream-client", sink); }, kGraphSeconds));

    client->signal(SIGUSR1);  // closes the stream, keeps the connection
    ASSERT_TRUE(waitUntil([&] { return !linked("stream-client", sink); }, kGraphSeconds));
    // Once discovery sees the stream closed, the application must stay listed.
    ASSERT_TRUE(waitUntil(
        [&] {
            auto app = find();
            return !app || !app->isPlaying;
        },
        kGraphSeconds));
    EXPECT_TRUE(listed()) << "a paused application has not quit";
    bool tapped = false;
    onMain([&] { tapped = manager->hasTap(client->pid()); });
    EXPECT_TRUE(tapped);

    client->signal(SIGUSR1);  // a new stream
    ASSERT_TRUE(waitUntil([&] { return linked("stream-client", sink); }, kGraphSeconds))
        << "the tap catches the next stream";
    EXPECT_FALSE(linked("stream-client", "fake_speaker"));
    EXPECT_TRUE(hears(toneLevel - 6.02)) << "with the volume set before the pause";

    client->signal(SIGKILL);
    client->wait();
    EXPECT_TRUE(waitUntil([&] { return !listed(); }, kGraphSeconds)) << "a process that is gone is no longer listed";
}

TEST_F(EngineOnPipeWireTest, discoveryTellsOfANewClientAndOfAListedOneThatPlaysAgain) {
    engine::AudioProcessDiscovery discovery(*system);
    std::atomic<int> notices{0};
    onMain([&] { discovery.setPlaybackStartNotice(executor->main(), [&] { ++notices; }); });
    auto client = startStreamClient(440);
    EXPECT_TRUE(waitUntil([&] { return notices.load() >= 1; }, kGraphSeconds)) << "a new client";
    ASSERT_TRUE(waitUntil([&] { return linked("stream-client", "fake_speaker"); }, kGraphSeconds));

    auto running = [&] {
        auto process = processOf(client->pid());
        return process != kAudioObjectUnknown && system->processIsRunningOutput(process).value;
    };
    client->signal(SIGUSR1);  // closes its stream, keeps the connection and so its process object
    ASSERT_TRUE(waitUntil([&] { return !running(); }, kGraphSeconds));
    const int before = notices.load();
    client->signal(SIGUSR1);  // a new stream
    EXPECT_TRUE(waitUntil([&] { return notices.load() > before; }, kGraphSeconds)) << "a listed client plays again";
    onMain([&] { discovery.setPlaybackStartNotice(executor->main(), {}); });
}

TEST_F(EngineOnPipeWireTest, aTapKeepsTheLevelAndAppliesVolumeMuteAndEqualiser) {
    auto player = play(500);  // the centre of an equaliser band
    double before = 0;
    ASSERT_TRUE(hears(toneLevel, "fake_speaker", 0.2, &before));

    ASSERT_TRUE(tap(player->pid()));
    std::string sink = "Tessaphone_" + std::to_string(player->pid());
    ASSERT_TRUE(waitUntil([&] { return linked("pw-play", sink) && !linked("pw-play", "fake_speaker"); }, kGraphSeconds));
    EXPECT_TRUE(hears(before)) << "through our filter at the same level";

    onMain([&] { manager->setVolume(player->pid(), 0.5f); });
    EXPECT_TRUE(hears(before - 6.02));

    onMain([&] { manager->setMuted(player->pid(), true); });
    EXPECT_TRUE(silent("fake_speaker")) << "muted is silent";

    onMain([&] {
        manager->setVolume(player->pid(), 1.0f);  // also unmutes
        manager->setEQ(player->pid(), 4, 6.0f);   // the 500 Hz band
    });
    EXPECT_TRUE(hears(before + 6.0, "fake_speaker", 0.5));

    onMain([&] { manager->removeTap(player->pid()); });
    ASSERT_TRUE(waitUntil([&] { return linked("pw-play", "fake_speaker") && !linked("pw-play", sink); }, kGraphSeconds));
    EXPECT_TRUE(hears(before)) << "back on the speaker at its own level";
}

TEST_F(EngineOnPipeWireTest, aPulseAudioClientIsTappedLikeANativeOne) {
    writeSineWav(dir.file("pulse.wav"), 440, 0.25, kToneSeconds);
    ChildProcess pulse({"paplay", "--client-name=PulseTone", dir.file("pulse.wav")});
    ASSERT_TRUE(waitUntil([&] { return processOf(pulse.pid()) != kAudioObjectUnknown; }, kGraphSeconds))
        << "the node carries the real application's process id";
    double before = 0;
    ASSERT_TRUE(hears(toneLevel, "fake_speaker", 0.2, &before));

    ASSERT_TRUE(tap(pulse.pid()));
    onMain([&] { manager->setVolume(pulse.pid(), 0.5f); });
    EXPECT_TRUE(hears(before - 6.02)) << "the pulse stream now plays through our filter";
}

TEST_F(EngineOnPipeWireTest, aTapFollowsARouteToASecondSinkAndComesBackWhenThatSinkGoes) {
    auto player = play(440);
    ASSERT_TRUE(tap(player->pid()));
    ASSERT_TRUE(playsIntoItsTap(player->pid()));

    SecondSink second;
    ASSERT_TRUE(second.loaded());
    ASSERT_TRUE(waitUntil(
        [&] {
            for (AudioObjectID d : system->devices().value) {
                if (system->deviceUID(d).value == "second_speaker") return true;
            }
            return false;
        },
        kGraphSeconds));
    bool routed = false;
    onMain([&] { routed = manager->routeToDevice(player->pid(), std::string("second_speaker")); });
    ASSERT_TRUE(routed);
    EXPECT_TRUE(hears(toneLevel, "second_speaker")) << "the tone moved to the second sink";
    EXPECT_TRUE(silent("fake_speaker")) << "and left the speaker";

    ASSERT_TRUE(second.unload());
    // How soon the re-route follows the device's loss is the virtual-clock tests' concern.
    EXPECT_TRUE(hears(toneLevel)) << "back on the default speaker";
    std::optional<std::string> uid = "unset";
    EXPECT_TRUE(waitUntil(
        [&] {
            onMain([&] { uid = manager->getOutputDeviceUID(player->pid()); });
            return uid == std::nullopt;
        },
        kGraphSeconds))
        << "the tap follows the default output again, not " << uid.value_or("");
}

TEST_F(EngineOnPipeWireTest, aStreamTheUserRoutedToASecondSinkKeepsPlayingThereWhileTapped) {
    auto player = play(440);
    SecondSink second;
    ASSERT_TRUE(second.loaded());
    ASSERT_TRUE(routeEveryStreamTo("second_speaker", "pw-play"));

    ASSERT_TRUE(tap(player->pid()));
    std::optional<std::string> uid;
    onMain([&] { uid = manager->getOutputDeviceUID(player->pid()); });
    EXPECT_EQ(uid, std::optional<std::string>("second_speaker")) << "the stream's own output is the tap's route";
    ASSERT_TRUE(playsIntoItsTap(player->pid()));
    EXPECT_TRUE(hears(toneLevel, "second_speaker")) << "still heard where the user sent it";
    EXPECT_TRUE(silent("fake_speaker")) << "and not on the default";
}

TEST_F(EngineOnPipeWireTest, aTapFollowsTheDefaultOutput) {
    auto player = play(440);
    ASSERT_TRUE(tap(player->pid()));
    ASSERT_TRUE(playsIntoItsTap(player->pid()));
    SecondSink other("other_default", "Other");
    ASSERT_TRUE(other.loaded());
    DefaultSinkChoice choice("other_default");
    ASSERT_TRUE(choice.chosen());
    ASSERT_TRUE(waitUntil([&] { return defaultOutputName() == "other_default"; }, kGraphSeconds))
        << "the audio system reads " << defaultOutputName() << ", the server has "
        << ::testing::PrintToString(defaultMetadataValues("default.audio.sink"));
    EXPECT_TRUE(hears(toneLevel, "other_default")) << "rebuilt on the new default output";

    ASSERT_TRUE(choice.undo());
    ASSERT_TRUE(other.unload());
    ASSERT_TRUE(waitUntil([&] { return defaultOutputName() == "fake_speaker"; }, kGraphSeconds))
        << "the audio system reads " << defaultOutputName() << ", the server has "
        << ::testing::PrintToString(defaultMetadataValues("default.audio.sink"));
    EXPECT_TRUE(hears(toneLevel)) << "and back on the speaker";
}

TEST_F(EngineOnPipeWireTest, aRecordingHoldsTheToneAtTheLevelHeard) {
    auto player = play(440);
    ASSERT_TRUE(tap(player->pid()));
    ASSERT_TRUE(playsIntoItsTap(player->pid()));
    onMain([&] { manager->setVolume(player->pid(), 0.5f); });
    double heard = 0;
    ASSERT_TRUE(hears(toneLevel - 6.02, "fake_speaker", 0.1, &heard));

    engine::RecordingFiles files;
    onMain([&] {
        files = manager->startRecording(player->pid(), "ToneApp", engine::RecordingFormat::wav, dir.path(),
                                        engine::RecordingMode::processed);
    });
    ASSERT_TRUE(files.wet);
    const std::string wet = files.wet->string();
    ASSERT_TRUE(waitUntil([&] { return framesWritten(wet) >= 72000; }, kGraphSeconds)) << "a second and a half recorded";
    onMain([&] { files = manager->stopRecording(player->pid()); });
    ASSERT_TRUE(files.wet);
    Recording recording;
    ASSERT_TRUE(waitUntil([&] { return (recording = readWav(files.wet->string())).frames() > 48000; }, kGraphSeconds));
    EXPECT_NEAR(steadyLevelDb(recording), heard, 0.1);
}

// Fits a sine of the known frequency to every 1024-sample stretch (half overlapping) and
// counts the stretches whose residual, relative to the fitted amplitude, exceeds 1 %: a gap, a
// repeated or a dropped block shows up as a large residual. A stretch that holds cycles the
// capture missed is neither broken nor whole: no one heard it.
std::size_t brokenSineStretches(const CapturedSound& c, double frequency, double skipSeconds) {
    const Recording& r = c.sound;
    const std::size_t block = 1024;
    const double w = 2 * M_PI * frequency / r.sampleRate;
    const std::vector<float> left = channelOf(r, 0);
    std::size_t broken = 0;
    for (std::size_t start = std::size_t(skipSeconds * r.sampleRate); start + block <= left.size(); start += block / 2) {
        if (!c.heard(start, start + block)) continue;
        SineFit fit = fitSine(left, start, block, w);
        double residual = 0;
        for (std::size_t k = start; k < start + block; ++k) {
            double e = left[k] - (fit.a * std::sin(w * double(k)) + fit.b * std::cos(w * double(k)));
            residual += e * e;
        }
        double relative = fit.amplitude() > 0 ? std::sqrt(residual / block) / fit.amplitude() : 1.0;
        if (relative >= 0.01) ++broken;
    }
    return broken;
}

// Cost: 17 s
TEST_F(EngineOnPipeWireTest, tenSecondsThroughATapStayContinuous) {
    // The player and the recorder do their audio work in their real-time callbacks, as the
    // mixer's filter does, so that whatever the load makes late is a late node of the graph.
    // pw-play and pw-record hand their blocks to a main thread instead; on a loaded machine that
    // thread fell behind, and they paused the tone or dropped blocks without the server counting
    // an xrun (seen as often without a tap as with one).
    auto player = startStreamClient(440);
    ASSERT_TRUE(waitUntil([&] { return linked("stream-client", "fake_speaker"); }, kGraphSeconds));
    ASSERT_TRUE(tap(player->pid()));
    ASSERT_TRUE(playsIntoItsTap(player->pid(), "stream-client"));
    ASSERT_TRUE(hears(toneLevel));
    // A fault of the path (a block repeated, dropped or mis-joined every cycle) shows in every
    // take. The machine's load can also starve the graph: the server counts each cycle it could
    // not finish as an xrun, and each such cycle breaks at most four of the half-overlapping
    // stretches. Every broken stretch must be one of those; a take starved in more than one cycle
    // out of ten is taken again.
    XrunCounter xruns;
    ASSERT_TRUE(xruns.ok()) << "the server reports its xruns";
    std::size_t broken = 0;
    std::uint64_t starved = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::uint64_t before = xruns.count();
            const CapturedSound r = captureSink("fake_speaker", 10.5);
            starved = xruns.count() - before;
            if (r.sound.frames() <= std::size_t(10 * 48000) || starved * 10 * 1024 > r.sound.frames()) return false;
            broken = brokenSineStretches(r, 440, 0.25);
            std::printf("take: %zu broken, %llu starved, capture missed %zu stretch(es) %zu frames\n", broken,
                        (unsigned long long)starved, r.missed.size(), r.missedFrames());
            return broken <= 4 * starved;
        },
        4 * kGraphSeconds))
        << "no gap, click or repeated block in ten seconds but where the server starved: " << broken
        << " broken stretches, " << starved << " starved cycles";
}

TEST_F(EngineOnPipeWireTest, aChurnOfShortClientsWithTheTapMigratingToEachEndsWithEveryClientExited) {
    writeSineWav(dir.file("short.wav"), 440, 0.25, 0.3);
    std::vector<std::unique_ptr<ChildProcess>> clients;
    pid_t tapped = 0;
    for (int n = 0; n < 24; ++n) {
        clients.push_back(startPlayer(dir.file("short.wav"), "ShortApp"));
        ChildProcess& client = *clients.back();
        const pid_t pid = client.pid();
        auto listed = [&] { return processOf(pid) != kAudioObjectUnknown; };
        ASSERT_TRUE(waitUntil([&] { return listed() || !client.running(); }, kGraphSeconds));
        if (!listed()) continue;  // already done: nothing to migrate to
        // The application's tap moves to its newest process, as the mixer does when an
        // application restarts.
        onMain([&] {
            if (tapped) manager->removeTap(tapped);
            if (manager->createTap(pid, std::nullopt)) tapped = pid;
        });
    }
    for (auto& client : clients) {
        EXPECT_NE(client->wait(kGraphSeconds), -1) << "client " << client->pid() << " drained and ended";
    }
}

// The descriptors of the kinds the engine's connection to the server opens: its socket, its
// loop's epoll, event and timer descriptors, and the eventfds and memfds of each peer and buffer
// the server shares with it. The harness's own pipes and files (its children, pw-link, /proc) are
// not among them: a busy machine keeps those open a while longer.
std::map<std::string, int> engineDescriptors() {
    std::map<std::string, int> kinds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (error) continue;  // the listing's own descriptor, closed by now
        const std::string kind = target.rfind("anon_inode:", 0) == 0 ? target : target.substr(0, target.find(':'));
        for (const char* engineKind :
             {"anon_inode:[eventfd]", "anon_inode:[timerfd]", "anon_inode:[eventpoll]", "/memfd", "socket"}) {
            if (kind == engineKind) kinds[kind]++;
        }
    }
    return kinds;
}

std::string describe(const std::map<std::string, int>& kinds) {
    std::string text;
    for (const auto& [kind, count] : kinds) text += kind + " " + std::to_string(count) + "; ";
    return text;
}

// Whether `now` holds no more of any kind than `before`: what a tap opens comes and goes, so only
// what stays after the taps have gone counts.
bool noMoreThan(const std::map<std::string, int>& now, const std::map<std::string, int>& before) {
    return std::all_of(now.begin(), now.end(), [&](const auto& kind) {
        auto was = before.find(kind.first);
        return kind.second <= (was == before.end() ? 0 : was->second);
    });
}

// Cost: 19 s
TEST_F(EngineOnPipeWireTest, tapsOfShortClientsMadeAndRemovedGiveBackEveryDescriptor) {
    writeSineWav(dir.file("short.wav"), 440, 0.25, 0.5);
    // A round of clients playing side by side, each tapped once listed: each ends while it is
    // tapped (its stream leaves the tap's graph), and the taps are removed afterwards, as the
    // mixer's refresh does. Returns how many were tapped.
    auto tapARoundUntilTheyEnd = [&](int clients) {
        std::vector<std::unique_ptr<ChildProcess>> round;
        for (int n = 0; n < clients; ++n) round.push_back(startPlayer(dir.file("short.wav"), "ShortApp"));
        std::vector<pid_t> tapped;
        for (auto& client : round) {
            const pid_t pid = client->pid();
            auto listed = [&] { return processOf(pid) != kAudioObjectUnknown; };
            if (waitUntil([&] { return listed() || !client->running(); }, kGraphSeconds) && listed() && tap(pid))
                tapped.push_back(pid);
        }
        for (auto& client : round) client->wait(kGraphSeconds);
        onMain([&] {
            for (pid_t pid : tapped) manager->removeTap(pid);
        });
        return int(tapped.size());
    };
    // What the first taps set up once (the server's data thread, its memory pools) stays.
    // The buffers of a filter just gone are let go a moment later.
    tapARoundUntilTheyEnd(3);
    std::map<std::string, int> before = engineDescriptors();
    waitUntil(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            auto now = engineDescriptors();
            const bool settled = now == before;
            before = std::move(now);
            return settled;
        },
        kGraphSeconds);
    // A loaded machine lets some clients end before their tap: rounds go on until enough were
    // tapped, and fail should they not get there.
    constexpr int kTaps = 50, kMostRounds = 40;
    int tapped = 0, rounds = 0;
    while (tapped < kTaps && rounds < kMostRounds) {
        tapped += tapARoundUntilTheyEnd(5);
        ++rounds;
    }
    EXPECT_GE(tapped, kTaps) << "clients tapped before they ended, in " << rounds << " rounds of five";
    std::map<std::string, int> after;
    EXPECT_TRUE(waitUntil([&] { return noMoreThan(after = engineDescriptors(), before); }, kGraphSeconds))
        << "after " << tapped << " taps: " << describe(after) << "before: " << describe(before);
}

}  // namespace
