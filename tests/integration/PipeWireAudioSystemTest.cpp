#include "platform/ThreadQueue.h"
#include "platform/pipewire/PipeWireAudioSystem.h"
#include "support/AudioHarness.h"
#include "support/ClickStreams.h"
#include "support/Listening.h"
#include "support/OnsetStream.h"
#include "support/SinkCapture.h"
#include "support/XrunCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <signal.h>
#include <thread>

using namespace tessaphone::platform;
using namespace tessaphone::testing;

namespace {

constexpr auto kProcessList = kProcessListAddress;
constexpr auto kDeviceList = kDeviceListAddress;

class PipeWireAudioSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        lockSoundServer();
        system = PipeWireAudioSystem::connect();
        TESSAPHONE_NEED_SOUND_SERVER(system);
        tone = dir.file("tone.wav");
        writeSineWav(tone, 440, 0.25, kToneSeconds);
    }

    AudioObjectID speaker() {
        auto d = system->defaultOutputDevice();
        return d.ok() ? d.value : kAudioObjectUnknown;
    }

    AudioObjectID processOf(pid_t pid) { return processObjectOf(*system, pid); }

    // Waits until the speaker plays at `expectedDb` (within 0.1 dB unless told).
    ::testing::AssertionResult speakerHears(double expectedDb, double tolerance = 0.1, double* heard = nullptr) {
        return hearsLevel("fake_speaker", expectedDb, tolerance, dir.file("speaker.wav"), heard, 1.25);
    }

    TempDir dir;
    std::string tone;
    std::unique_ptr<PipeWireAudioSystem> system;
};

// Without a server the program falls back to the simulated system: connecting must say so by
// returning null, not by hanging or crashing.
TEST(PipeWireConnectTest, noServerGivesNoSystem) {
    TempDir empty;
    struct ScopedEnv {
        std::string name;
        std::optional<std::string> old;
        ScopedEnv(std::string n, const std::string& value) : name(std::move(n)) {
            if (const char* v = std::getenv(name.c_str())) old = v;
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        ~ScopedEnv() {
            if (old) {
                ::setenv(name.c_str(), old->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    };
    ScopedEnv runtime("XDG_RUNTIME_DIR", empty.path());
    ScopedEnv pipewireRuntime("PIPEWIRE_RUNTIME_DIR", empty.path());
    ScopedEnv remote("PIPEWIRE_REMOTE", "pipewire-0");
    EXPECT_EQ(connectPipeWire(), nullptr);
}

TEST_F(PipeWireAudioSystemTest, listsTheSpeakerAsDefaultOutputWithItsFacts) {
    AudioObjectID id = speaker();
    ASSERT_NE(id, kAudioObjectUnknown);
    auto devices = system->devices();
    ASSERT_TRUE(devices.ok());
    EXPECT_NE(std::find(devices.value.begin(), devices.value.end(), id), devices.value.end());
    EXPECT_EQ(system->deviceUID(id).value, "fake_speaker");
    EXPECT_EQ(system->name(id).value, "Fake Speaker");
    EXPECT_EQ(system->transportType(id).value, kAudioDeviceTransportTypeVirtual);
    EXPECT_DOUBLE_EQ(system->nominalSampleRate(id).value, 48000.0);
    EXPECT_EQ(system->outputChannelCount(id).value, 2u);
    EXPECT_TRUE(system->hasVolumeScalar(id, 0));
    EXPECT_FALSE(system->activeSubDevices(id).ok()) << "the speaker is not an aggregate";
    EXPECT_FALSE(system->deviceUID(999999).ok());
}

TEST_F(PipeWireAudioSystemTest, aPlayingClientIsAProcessObjectUntilItExits) {
    std::atomic<int> changes{0};
    auto proc = [](AudioObjectID, std::uint32_t, const AudioObjectPropertyAddress*, void* data) -> OSStatus {
        static_cast<std::atomic<int>*>(data)->fetch_add(1);
        return noErr;
    };
    ASSERT_EQ(system->addPropertyListener(kAudioObjectSystemObject, kProcessList, proc, &changes), noErr);

    auto player = startPlayer(tone, "ToneApp");
    AudioObjectID process = kAudioObjectUnknown;
    ASSERT_TRUE(waitUntil([&] { return (process = processOf(player->pid())) != kAudioObjectUnknown; }, kGraphSeconds));
    EXPECT_TRUE(waitUntil([&] { return system->processIsRunningOutput(process).value; }, kGraphSeconds));
    EXPECT_EQ(system->name(process).value, "ToneApp");
    EXPECT_TRUE(waitUntil([&] { return changes.load() >= 1; }, kGraphSeconds));

    player->signal(SIGTERM);
    player->wait();
    EXPECT_TRUE(waitUntil([&] { return processOf(player->pid()) == kAudioObjectUnknown; }, kGraphSeconds));
    EXPECT_FALSE(system->processPID(process).ok()) << "a vanished process object stays unknown";
    EXPECT_TRUE(waitUntil([&] { return changes.load() >= 2; }, kGraphSeconds));
    EXPECT_EQ(system->removePropertyListener(kAudioObjectSystemObject, kProcessList, proc, &changes), noErr);
}

// A client that was playing before the connection is not announced as starting to play when the
// graph next changes: a listener would take it for a playback start and look for applications
// again for nothing.
TEST_F(PipeWireAudioSystemTest, aClientPlayingBeforeTheConnectionIsNotAnnouncedAsStarting) {
    auto early = startPlayer(tone, "EarlyApp");
    ASSERT_TRUE(waitUntil(
        [&] {
            AudioObjectID process = processOf(early->pid());
            return process != kAudioObjectUnknown && system->processIsRunningOutput(process).value;
        },
        kGraphSeconds));

    auto later = PipeWireAudioSystem::connect();
    ASSERT_TRUE(later);
    AudioObjectID process = processObjectOf(*later, early->pid());
    ASSERT_NE(process, kAudioObjectUnknown);
    auto count = [](AudioObjectID, std::uint32_t, const AudioObjectPropertyAddress*, void* data) -> OSStatus {
        static_cast<std::atomic<int>*>(data)->fetch_add(1);
        return noErr;
    };
    const AudioObjectPropertyAddress running{kAudioProcessPropertyIsRunningOutput, kAudioObjectPropertyScopeGlobal,
                                             kAudioObjectPropertyElementMain};
    std::atomic<int> startsAnnounced{0};
    std::atomic<int> listChanges{0};
    ASSERT_EQ(later->addPropertyListener(process, running, count, &startsAnnounced), noErr);
    ASSERT_EQ(later->addPropertyListener(kAudioObjectSystemObject, kProcessList, count, &listChanges), noErr);

    // Two changes of the graph; the second one's notice is delivered after everything the first
    // one announced.
    auto other = startPlayer(tone, "OtherApp");
    ASSERT_TRUE(waitUntil([&] { return listChanges.load() >= 1; }, kGraphSeconds));
    other->signal(SIGTERM);
    other->wait();
    ASSERT_TRUE(waitUntil([&] { return listChanges.load() >= 2; }, kGraphSeconds));
    EXPECT_EQ(startsAnnounced.load(), 0);
    EXPECT_TRUE(later->processIsRunningOutput(process).value);

    EXPECT_EQ(later->removePropertyListener(process, running, count, &startsAnnounced), noErr);
    EXPECT_EQ(later->removePropertyListener(kAudioObjectSystemObject, kProcessList, count, &listChanges), noErr);
}

TEST_F(PipeWireAudioSystemTest, speakerVolumeRoundTripsThroughTheServer) {
    AudioObjectID id = speaker();
    ASSERT_TRUE(system->isVolumeScalarSettable(id, 0).value);
    ASSERT_EQ(system->setVolumeScalar(id, 0, 0.5f), noErr);
    EXPECT_NEAR(system->volumeScalar(id, 0).value, 0.5f, 1e-4);

    // A second connection reads what the server holds, not our cache.
    auto other = PipeWireAudioSystem::connect();
    ASSERT_TRUE(other);
    EXPECT_NEAR(other->volumeScalar(other->defaultOutputDevice().value, 0).value, 0.5f, 1e-3);
    EXPECT_NEAR(other->volumeScalar(other->defaultOutputDevice().value, 2).value, 0.5f, 1e-3);

    ASSERT_EQ(system->setVolumeScalar(id, 0, 1.0f), noErr);
    EXPECT_NEAR(system->volumeScalar(id, 0).value, 1.0f, 1e-4);
}

// Pass-through render procedure with a gain, counting its calls.
struct Passthrough {
    std::atomic<float> gain{1.0f};
    std::atomic<std::uint64_t> calls{0};
    std::atomic<std::uint32_t> maxFrames{0};
    std::atomic<bool> badLayout{false};

    static OSStatus render(AudioObjectID, const AudioTimeStamp*, const AudioBufferList* in, const AudioTimeStamp*,
                           AudioBufferList* out, const AudioTimeStamp*, void* data) {
        auto* self = static_cast<Passthrough*>(data);
        // The device hands over its ports' buffers: one channel per buffer, left then right.
        if (in->mNumberBuffers != 2 || out->mNumberBuffers != 2) {
            self->badLayout = true;
            return noErr;
        }
        for (std::uint32_t b = 0; b < 2; ++b) {
            if (in->mBuffers[b].mNumberChannels != 1 || out->mBuffers[b].mNumberChannels != 1 ||
                in->mBuffers[b].mDataByteSize != out->mBuffers[0].mDataByteSize) {
                self->badLayout = true;
                return noErr;
            }
        }
        std::uint32_t frames = std::uint32_t(in->mBuffers[0].frameCount());
        if (frames > self->maxFrames.load(std::memory_order_relaxed)) self->maxFrames = frames;
        float g = self->gain.load(std::memory_order_relaxed);
        for (std::uint32_t b = 0; b < 2; ++b) {
            for (std::size_t i = 0; i < frames; ++i) out->mBuffers[b].mData[i] = in->mBuffers[b].mData[i] * g;
        }
        self->calls.fetch_add(1);
        return noErr;
    }
};

// A muted tap of `process` (whose pid is `pid`) read by an aggregate device on the speaker, named
// after the pid, whose started procedure is `pass`: the process is heard only through it. A step
// that fails fails the test (see HasFatalFailure).
struct PassedTap {
    AudioObjectID tap = kAudioObjectUnknown;
    AudioObjectID device = kAudioObjectUnknown;
    AudioDeviceIOProcID proc = 0;
    std::string deviceUID;
};
void tapThrough(AudioSystem& system, AudioObjectID process, int pid, Passthrough& pass, PassedTap& made) {
    TapDescription description = TapDescription::stereoMixdownOfProcesses({process});
    description.muteBehavior = TapMuteBehavior::muted;
    auto tap = system.createProcessTap(description);
    ASSERT_TRUE(tap.ok());
    made.tap = tap.value;
    AggregateDeviceDescription aggregate;
    aggregate.uid = made.deviceUID = "com.quillmere.tessaphone.agg." + std::to_string(pid) + ".1";
    aggregate.name = "Tessaphone_" + std::to_string(pid);
    aggregate.tapUIDs = {description.uuid};
    aggregate.subDeviceUIDs = {"fake_speaker"};
    aggregate.mainSubDeviceUID = "fake_speaker";
    auto device = system.createAggregateDevice(aggregate);
    ASSERT_TRUE(device.ok());
    made.device = device.value;
    auto procID = system.createIOProcID(device.value, &Passthrough::render, &pass);
    ASSERT_TRUE(procID.ok());
    made.proc = procID.value;
    ASSERT_EQ(system.deviceStart(device.value, procID.value), noErr);
}

void untap(AudioSystem& system, const PassedTap& made) {
    EXPECT_EQ(system.destroyIOProcID(made.device, made.proc), noErr);
    EXPECT_EQ(system.destroyAggregateDevice(made.device), noErr);
    EXPECT_EQ(system.destroyProcessTap(made.tap), noErr);
}

TEST_F(PipeWireAudioSystemTest, aTappedToneReachesTheSpeakerThroughTheRenderProcedure) {
    auto player = startPlayer(tone, "ToneApp");
    AudioObjectID process = kAudioObjectUnknown;
    ASSERT_TRUE(waitUntil([&] { return (process = processOf(player->pid())) != kAudioObjectUnknown; }, kGraphSeconds));
    double before = 0;
    ASSERT_TRUE(speakerHears(20 * std::log10(0.25 / std::sqrt(2.0)), 0.2, &before))
        << "the untapped tone plays on the speaker";

    auto queue = std::make_shared<ThreadQueue>("test-main");
    std::atomic<int> deviceChanges{0};
    auto block = std::make_shared<const AudioObjectPropertyListenerBlock>(
        [&](AudioObjectID, std::uint32_t, const AudioObjectPropertyAddress*) { deviceChanges.fetch_add(1); });
    ASSERT_EQ(system->addPropertyListenerBlock(kAudioObjectSystemObject, kDeviceList, *queue, block), noErr);

    TapDescription description = TapDescription::stereoMixdownOfProcesses({process});
    description.name = "Tessaphone_" + std::to_string(player->pid());
    description.muteBehavior = TapMuteBehavior::muted;
    auto tap = system->createProcessTap(description);
    ASSERT_TRUE(tap.ok());

    AggregateDeviceDescription aggregate;
    aggregate.uid = "com.quillmere.tessaphone.agg." + std::to_string(player->pid()) + ".7";
    aggregate.name = description.name;
    aggregate.isPrivate = true;
    aggregate.tapUIDs = {description.uuid};
    aggregate.subDeviceUIDs = {"fake_speaker"};
    aggregate.mainSubDeviceUID = "fake_speaker";
    aggregate.tapAutoStart = true;
    auto device = system->createAggregateDevice(aggregate);
    ASSERT_TRUE(device.ok());
    EXPECT_EQ(system->deviceUID(device.value).value, aggregate.uid);
    EXPECT_EQ(system->transportType(device.value).value, kAudioDeviceTransportTypeAggregate);
    EXPECT_EQ(system->activeSubDevices(device.value).value, std::vector<AudioObjectID>{speaker()});
    EXPECT_TRUE(waitUntil([&] { return deviceChanges.load() >= 1; }, kGraphSeconds))
        << "a new aggregate changes the device list";

    auto format = system->tapFormat(tap.value);
    ASSERT_TRUE(waitUntil([&] { return (format = system->tapFormat(tap.value)).ok(); }, kGraphSeconds));
    EXPECT_DOUBLE_EQ(format.value.mSampleRate, 48000.0);
    EXPECT_EQ(format.value.mChannelsPerFrame, 2u);

    Passthrough pass;
    auto procID = system->createIOProcID(device.value, &Passthrough::render, &pass);
    ASSERT_TRUE(procID.ok());
    ASSERT_EQ(system->deviceStart(device.value, procID.value), noErr);
    ASSERT_TRUE(waitUntil([&] { return pass.calls.load() > 10; }, kGraphSeconds));
    ASSERT_TRUE(waitUntil([&] { return linked("pw-play", description.name) && !linked("pw-play", "fake_speaker"); },
                          kGraphSeconds));

    EXPECT_TRUE(speakerHears(before)) << "pass-through keeps the level";
    pass.gain = 0.5f;
    EXPECT_TRUE(speakerHears(before - 6.02)) << "the sound now goes through our procedure";
    EXPECT_FALSE(pass.badLayout.load());
    EXPECT_LE(pass.maxFrames.load(), kAudioMaxFramesPerCallback);
    EXPECT_GT(pass.maxFrames.load(), 0u);

    ASSERT_EQ(system->deviceStop(device.value, procID.value), noErr);
    std::uint64_t afterStop = pass.calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(pass.calls.load(), afterStop) << "no call after deviceStop returned";

    EXPECT_EQ(system->destroyIOProcID(device.value, procID.value), noErr);
    EXPECT_EQ(system->destroyAggregateDevice(device.value), noErr);
    EXPECT_EQ(system->destroyProcessTap(tap.value), noErr);
    EXPECT_FALSE(system->deviceUID(device.value).ok());
    ASSERT_TRUE(waitUntil([&] { return linked("pw-play", "fake_speaker"); }, kGraphSeconds));
    EXPECT_TRUE(speakerHears(before)) << "the tone is back on the speaker";
    EXPECT_EQ(system->removePropertyListenerBlock(kAudioObjectSystemObject, kDeviceList, *queue, block), noErr);
}

// Cost: 21 s
TEST_F(PipeWireAudioSystemTest, theMuteBehaviourDecidesWhetherTheProcessIsStillHeard) {
    auto player = startPlayer(tone, "ToneApp");
    AudioObjectID process = kAudioObjectUnknown;
    ASSERT_TRUE(waitUntil([&] { return (process = processOf(player->pid())) != kAudioObjectUnknown; }, kGraphSeconds));
    ASSERT_TRUE(waitUntil([&] { return linked("pw-play", "fake_speaker"); }, kGraphSeconds));
    double before = 0;
    ASSERT_TRUE(speakerHears(20 * std::log10(0.25 / std::sqrt(2.0)), 0.2, &before));
    const std::string sink = "Tessaphone_" + std::to_string(player->pid());
    // Waits until the speaker plays the tone at its level, or plays silence, as `expected` says.
    auto hears = [&](bool expected, const char* what) {
        const std::string take = dir.file(std::string(what) + ".wav");
        return expected ? hearsLevel("fake_speaker", before, 0.1, take) : hearsSilence("fake_speaker", take);
    };

    struct Case {
        TapMuteBehavior behaviour;
        bool heardWhileTapped;
        bool heardWhileRead;  // an aggregate device reads the tap (without a running procedure)
    };
    for (Case c : {Case{TapMuteBehavior::unmuted, true, true}, Case{TapMuteBehavior::muted, false, false},
                   Case{TapMuteBehavior::mutedWhenTapped, true, false}}) {
        SCOPED_TRACE(int(c.behaviour));
        TapDescription description = TapDescription::stereoMixdownOfProcesses({process});
        description.muteBehavior = c.behaviour;
        auto tap = system->createProcessTap(description);
        ASSERT_TRUE(tap.ok());
        ASSERT_TRUE(
            waitUntil([&] { return linked("pw-play", sink) && !linked("pw-play", "fake_speaker"); }, kGraphSeconds));
        EXPECT_TRUE(hears(c.heardWhileTapped, "tapped"));

        AggregateDeviceDescription aggregate;
        aggregate.uid = "com.quillmere.tessaphone.agg.mute." + std::to_string(int(c.behaviour));
        aggregate.tapUIDs = {description.uuid};
        aggregate.subDeviceUIDs = {"fake_speaker"};
        auto device = system->createAggregateDevice(aggregate);
        ASSERT_TRUE(device.ok());
        EXPECT_TRUE(hears(c.heardWhileRead, "read"));
        EXPECT_EQ(system->destroyAggregateDevice(device.value), noErr);
        EXPECT_TRUE(hears(c.heardWhileTapped, "unread"));

        EXPECT_EQ(system->destroyProcessTap(tap.value), noErr);
        ASSERT_TRUE(
            waitUntil([&] { return linked("pw-play", "fake_speaker") && !linked("pw-play", sink); }, kGraphSeconds));
    }
}

// How much later each right-channel click arrives than the nearest left-channel click.
std::vector<long> rightAfterLeft(const Recording& r) {
    std::vector<long> left = clickOnsets(r, 0), delays;
    for (long position : clickOnsets(r, 1)) {
        long best = 1L << 30;
        for (long l : left) {
            if (std::labs(position - l) < std::labs(best)) best = position - l;
        }
        if (!left.empty()) delays.push_back(best);
    }
    return delays;
}

// Records the speaker until a take holds at least three clicks of the right-channel stream (both
// streams heard), the server starved no cycle during it, neither stream was late for a call of its
// own doing and no click was paired with one half a period or more away, and returns rightAfterLeft
// of that take. A starved cycle can drop one stream's click, which would pair the other's with a
// click a whole period away; on a heavily loaded machine a stream's click was dropped so (-12000
// frames untapped) without the server counting a starved cycle. A call this process was late for
// drops that stream's click or plays it a cycle after the other's (-10976 frames untapped, the
// right click a quantum after a left one): the client's lateness, not the graph's. Should no take
// qualify, the last one is returned, to be judged. The take is captured in this process's
// real-time callback (captureSink): pw-record could drop a block on a loaded machine without the
// server counting a starved cycle. A take in which the capture missed cycles is taken again too:
// a click in them is not heard, and its partner would pair with one a period away.
std::vector<long> heardClickDelays(const ClickStreams& streams, long period) {
    XrunCounter xruns;
    EXPECT_TRUE(xruns.ok()) << "the server reports its xruns";
    auto late = [&] {
        return streams.lateCycles(ClickStreams::Side::left) + streams.lateCycles(ClickStreams::Side::right);
    };
    std::vector<long> delays;
    int takes = 0, starved = 0, clientLate = 0, captureMissed = 0;
    const bool qualified = waitUntil(
        [&] {
            ++takes;
            const std::uint64_t xrunsBefore = xruns.count();
            const std::uint64_t lateBefore = late();
            const CapturedSound take = captureSink("fake_speaker", 1.5);
            delays = rightAfterLeft(take.sound);
            // Read after the profiler's next report: by then both streams have been called again
            // and have counted a lateness whose sound the take holds.
            const bool fed = xruns.count() == xrunsBefore;
            const bool onTime = late() == lateBefore;
            const bool whole = take.missed.empty();
            starved += !fed;
            clientLate += !onTime;
            captureMissed += !whole;
            const bool paired =
                std::all_of(delays.begin(), delays.end(), [&](long d) { return 2 * std::labs(d) < period; });
            return fed && onTime && whole && delays.size() >= 3 && paired;
        },
        kGraphSeconds);
    std::printf(
        "%s after %d takes (%d with an xrun, %d with a stream of this client late, %d with cycles the capture "
        "missed)\n",
        qualified ? "a take qualified" : "no take qualified, the last is judged", takes, starved, clientLate,
        captureMissed);
    return delays;
}

// Cost: 22 s
TEST_F(PipeWireAudioSystemTest, aTapAddsAtMostOneQuantumOfLatency) {
    const int posingPid = 424242;
    constexpr long clickPeriod = 12000;
    ClickStreams streams(posingPid, clickPeriod);
    ASSERT_TRUE(streams.ok());
    AudioObjectID process = kAudioObjectUnknown;
    ASSERT_TRUE(waitUntil([&] { return (process = processOf(posingPid)) != kAudioObjectUnknown; }, kGraphSeconds));
    ASSERT_TRUE(waitUntil(
        [&] { return linked(ClickStreams::rightName, "fake_speaker") && linked(ClickStreams::leftName, "fake_speaker"); },
        kGraphSeconds));
    auto untapped = heardClickDelays(streams, clickPeriod);
    ASSERT_GE(untapped.size(), 3u);
    for (long d : untapped) ASSERT_EQ(d, 0) << "both streams click in the same frame when untapped";

    Passthrough pass;
    PassedTap tapped;
    tapThrough(*system, process, posingPid, pass, tapped);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil(
        [&] {
            return linked(ClickStreams::rightName, "Tessaphone_424242") && !linked(ClickStreams::rightName, "fake_speaker");
        },
        kGraphSeconds));
    ASSERT_TRUE(waitUntil([&] { return pass.calls.load() > 10; }, kGraphSeconds));

    auto delays = heardClickDelays(streams, clickPeriod);
    ASSERT_GE(delays.size(), 3u);
    for (long d : delays) {
        EXPECT_GE(d, 0);
        EXPECT_LE(d, 1024) << "the tap adds at most one quantum (1024 frames)";
    }
    untap(*system, tapped);
}

// One take of the first sound of a new stream of `pid`, at the speaker.
struct FirstSoundTake {
    // Frames from the start of the cycle the stream played its first sample in to that sample at
    // the speaker; none when it was not heard.
    std::optional<double> delayFrames;
    // False when the sample was not heard and the capture missed cycles after the stream played
    // it: it may have reached the speaker in them, which no one heard.
    bool known = true;
};

// What one capture of the speaker tells of a first sample played at `onsetNanoseconds`.
FirstSoundTake firstSoundIn(const CapturedSound& heard, std::uint64_t onsetNanoseconds) {
    if (heard.startNanoseconds == 0) return {};
    const double startSeconds = (double(heard.startNanoseconds) - double(onsetNanoseconds)) / 1e9;
    const Recording& sound = heard.sound;
    for (std::size_t i = 0; i < sound.samples.size(); ++i) {
        if (sound.samples[i] > OnsetStream::kOnset / 2)
            return {startSeconds * sound.sampleRate + double(i / sound.channels)};
    }
    const auto playedAt = std::size_t(std::max(0.0, -startSeconds * sound.sampleRate));
    return {std::nullopt, heard.heard(playedAt, sound.frames())};
}

// Records the speaker while a new stream of `pid` plays its first sample. Every frame of a
// capture is at its time on the graph's clock, the cycles it missed included. Two captures listen,
// each a witness for the other: the sample is not heard only when neither heard it and both heard
// every cycle after it was played.
FirstSoundTake firstSoundTake(int pid) {
    SinkCapture capture("fake_speaker", 5), witness("fake_speaker", 5);
    if (!waitUntil([&] { return capture.frames() > 0 && witness.frames() > 0; }, kGraphSeconds)) return {};
    OnsetStream stream(pid);
    if (!stream.ok() || !waitUntil([&] { return stream.onsetNanoseconds() != 0; }, kGraphSeconds)) return {};
    const std::size_t atOnset = capture.frames(), witnessAtOnset = witness.frames();
    waitUntil([&] { return capture.frames() >= atOnset + 24000 && witness.frames() >= witnessAtOnset + 24000; },
              kGraphSeconds);
    const FirstSoundTake heard = firstSoundIn(capture.stop(), stream.onsetNanoseconds());
    const FirstSoundTake witnessed = firstSoundIn(witness.stop(), stream.onsetNanoseconds());
    if (heard.delayFrames.has_value() != witnessed.delayFrames.has_value()) {
        std::printf("one capture heard the first sound, the other %s\n",
                    (heard.delayFrames ? witnessed : heard).known ? "heard every cycle after it was played and not it"
                                                                  : "missed cycles after it was played");
    } else if (heard.delayFrames && std::abs(*heard.delayFrames - *witnessed.delayFrames) >= 1) {
        std::printf("the captures heard the first sound %.0f and %.0f frames after it was played\n", *heard.delayFrames,
                    *witnessed.delayFrames);
    }
    if (heard.delayFrames) return heard;
    if (witnessed.delayFrames) return witnessed;
    return {std::nullopt, heard.known && witnessed.known};
}

// The first sound of a new stream of `pid` at the speaker, from the first take that knows it;
// `beforeRetake` runs before each take after the first. Fails the test when none does.
std::optional<double> firstSoundDelayFrames(int pid, const std::function<void()>& beforeRetake) {
    constexpr int kTakes = 5;
    FirstSoundTake take;
    for (int n = 0; n < kTakes; ++n) {
        if (n > 0) beforeRetake();
        take = firstSoundTake(pid);
        if (take.known) return take.delayFrames;
        std::printf("the capture missed the cycles the first sound may have been in; taken again\n");
    }
    ADD_FAILURE() << "in each of " << kTakes << " takes the capture missed the cycles the first sound may have been in";
    return std::nullopt;
}

// An application that pauses closes its stream and stays: its device rests (no more cycles), and
// when the application plays again, the first sample it plays reaches the speaker as soon as
// through a device that never rested (a new stream while the application still plays). Prints
// both delays from the start of the cycle the stream first played in to that sample at the speaker.
TEST_F(PipeWireAudioSystemTest, aPausedApplicationsDeviceRestsAndHearsTheFirstSoundWhenItPlaysAgain) {
    const int posingPid = 424243;
    auto playing = std::make_unique<OnsetStream>(posingPid);
    ASSERT_TRUE(playing->ok());
    AudioObjectID process = kAudioObjectUnknown;
    ASSERT_TRUE(waitUntil([&] { return (process = processOf(posingPid)) != kAudioObjectUnknown; }, kGraphSeconds));
    Passthrough pass;
    PassedTap tapped;
    tapThrough(*system, process, posingPid, pass, tapped);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitUntil([&] { return linked("onset-stream", "Tessaphone_424243"); }, kGraphSeconds));
    ASSERT_TRUE(waitUntil([&] { return pass.calls.load() > 10; }, kGraphSeconds));
    const auto awake = firstSoundDelayFrames(posingPid, [] {});
    ASSERT_TRUE(awake) << "a second stream of the playing application is heard";

    // The application pauses: its device leaves the graph and its procedure sees no more cycles.
    playing.reset();
    ASSERT_TRUE(waitUntil([&] { return !linked(tapped.deviceUID, "fake_speaker"); }, kGraphSeconds))
        << "the device of a process without streams rests";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::uint64_t resting = pass.calls.load();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(pass.calls.load(), resting) << "a resting device has no cycles";

    // It plays again. Should the capture miss the cycles the first sound may have been in, the
    // application pauses again for as long before the next take.
    const auto rested = firstSoundDelayFrames(posingPid, [&] {
        EXPECT_TRUE(waitUntil([&] { return !linked(tapped.deviceUID, "fake_speaker"); }, kGraphSeconds))
            << "the device rests again";
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    });
    EXPECT_GT(pass.calls.load(), resting) << "the device woke";
    ASSERT_TRUE(rested) << "the first sample the application played after its pause reaches the speaker";
    constexpr double kQuantum = 1024, kFramesPerMs = 48;  // the test server's cycle and rate
    std::printf(
        "first sound heard %.0f frames (%.1f ms) after the start of the cycle it was played in after "
        "the pause, %.0f frames (%.1f ms) through the device before it rested\n",
        *rested, *rested / kFramesPerMs, *awake, *awake / kFramesPerMs);
    EXPECT_GE(*rested, 0.0);
    EXPECT_LE(*rested, 2 * kQuantum) << "within two quanta";
    EXPECT_LE(*rested, *awake + kQuantum) << "at most a quantum later than through a device that did not rest";
    untap(*system, tapped);
}

}  // namespace
