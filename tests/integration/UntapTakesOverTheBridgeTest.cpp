// An untap that comes before the tap's own handover has parked the streams in the tap's sink: the
// tap's handover must not end on the untap's graph. The device reads the streams through the bridge
// until the way back is probed; read from the tap's monitor, which the streams are leaving, it would
// play silence while the streams' own output does not carry them yet.
#include "platform/pipewire/PipeWireAudioSystem.h"
#include "support/AudioHarness.h"
#include "support/LinkWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

using namespace tessaphone::platform;
using namespace tessaphone::testing;

namespace {

// A render procedure that plays its input and counts the pieces whose input carries sound.
struct InputCount {
    std::atomic<std::uint64_t> frames{0};
    std::atomic<std::uint64_t> pieces{0};
    std::atomic<std::uint64_t> sounding{0};

    static OSStatus render(AudioObjectID, const AudioTimeStamp*, const AudioBufferList* in, const AudioTimeStamp*,
                           AudioBufferList* out, const AudioTimeStamp*, void* data) {
        auto* self = static_cast<InputCount*>(data);
        const std::uint32_t n = in->mBuffers[0].mDataByteSize / sizeof(float);
        bool sound = false;
        for (std::uint32_t c = 0; c < std::min(in->mNumberBuffers, out->mNumberBuffers); ++c) {
            const float* samples = in->mBuffers[c].mData;
            sound = sound || std::any_of(samples, samples + n, [](float v) { return v != 0.0f; });
            std::copy(samples, samples + n, out->mBuffers[c].mData);
        }
        self->frames.fetch_add(n, std::memory_order_relaxed);
        self->pieces.fetch_add(1, std::memory_order_relaxed);
        if (sound) self->sounding.fetch_add(1, std::memory_order_relaxed);
        return noErr;
    }

    // The share of the pieces with sound among those the device renders in its next `seconds`
    // of frames; -1 when it renders none within kGraphSeconds.
    double soundingShareOfNext(double seconds, double rate) {
        const std::uint64_t startFrames = frames.load(), startPieces = pieces.load(), startSounding = sounding.load();
        if (!waitUntil([&] { return double(frames.load() - startFrames) >= seconds * rate; }, kGraphSeconds)) return -1;
        const std::uint64_t counted = pieces.load() - startPieces;
        return counted ? double(sounding.load() - startSounding) / double(counted) : -1;
    }
};

}  // namespace

// A tap of two processes: one whose stream the session manager moves to the tap's sink, and one
// whose stream it leaves where the test linked it (it does not link that stream: an application
// that links itself). The second stream never plays into the tap's sink, so the tap's handover is
// never done when the untap comes, and the untap's moving the first stream back changes the graph
// while the tap is still there. A device reads the tap and plays.
struct UntapTakesOverTheBridgeTest : ::testing::Test {
    static constexpr const char* kSpeaker = "fake_speaker";
    static constexpr const char* kMovedNode = "stream-client";
    static constexpr const char* kPinnedNode = "PinnedApp";

    TempDir dir;
    std::unique_ptr<PipeWireAudioSystem> system;
    std::unique_ptr<ChildProcess> moved;
    std::unique_ptr<ChildProcess> pinned;
    std::unique_ptr<LinkWatch> links;
    AudioObjectID tap = kAudioObjectUnknown;
    AudioObjectID device = kAudioObjectUnknown;
    AudioDeviceIOProcID proc = 0;
    InputCount input;
    double rate = 48000;

    void SetUp() override {
        lockSoundServer();
        system = PipeWireAudioSystem::connect();
        TESSAPHONE_NEED_SOUND_SERVER(system);
        links = std::make_unique<LinkWatch>();
        ASSERT_TRUE(links->ok()) << "the registry listed the graph";

        moved = startStreamClient(440);
        writeSineWav(dir.file("silence.wav"), 440, 0, kToneSeconds);
        pinned = std::make_unique<ChildProcess>(std::vector<std::string>{
            "pw-play", "-P", std::string("{ node.name = \"") + kPinnedNode + "\" node.autoconnect = false }",
            dir.file("silence.wav")});
        AudioObjectID movedProcess = kAudioObjectUnknown, pinnedProcess = kAudioObjectUnknown;
        ASSERT_TRUE(waitUntil(
            [&] {
                movedProcess = processObjectOf(*system, moved->pid());
                pinnedProcess = processObjectOf(*system, pinned->pid());
                return movedProcess != kAudioObjectUnknown && pinnedProcess != kAudioObjectUnknown &&
                       linked(kMovedNode, kSpeaker);
            },
            kGraphSeconds));
        for (const char* channel : {"FL", "FR"}) {
            ChildProcess link({"pw-link", std::string(kPinnedNode) + ":output_" + channel,
                               std::string(kSpeaker) + ":playback_" + channel});
            ASSERT_EQ(link.wait(kGraphSeconds), 0) << "pw-link " << channel;
        }
        ASSERT_TRUE(waitUntil([&] { return linked(kPinnedNode, kSpeaker); }, kGraphSeconds));

        TapDescription description = TapDescription::stereoMixdownOfProcesses({movedProcess, pinnedProcess});
        description.muteBehavior = TapMuteBehavior::muted;
        auto tapped = system->createProcessTap(description);
        ASSERT_TRUE(tapped.ok());
        tap = tapped.value;
        AggregateDeviceDescription aggregate;
        aggregate.uid = "untap-takes-over-" + description.uuid;
        aggregate.subDeviceUIDs = {kSpeaker};
        aggregate.mainSubDeviceUID = kSpeaker;
        aggregate.tapUIDs = {description.uuid};
        auto created = system->createAggregateDevice(aggregate);
        ASSERT_TRUE(created.ok());
        device = created.value;
        if (auto deviceRate = system->nominalSampleRate(device); deviceRate.ok()) rate = deviceRate.value;
        auto id = system->createIOProcID(device, &InputCount::render, &input);
        ASSERT_TRUE(id.ok());
        proc = id.value;
        ASSERT_EQ(system->deviceStart(device, proc), noErr);
    }

    void TearDown() override {
        if (!system) return;
        if (tap != kAudioObjectUnknown) system->destroyProcessTap(tap);
        if (proc) system->deviceStop(device, proc);
        if (proc) system->destroyIOProcID(device, proc);
        if (device != kAudioObjectUnknown) system->destroyAggregateDevice(device);
    }
};

TEST_F(UntapTakesOverTheBridgeTest, theDeviceReadsTheBridgeUntilTheWayBackIsProbed) {
    // The device plays the streams, and the session manager has moved the first one to the tap.
    ASSERT_TRUE(waitUntil([&] { return links->linkListed(kMovedNode, "Tessaphone_"); }, kGraphSeconds));
    ASSERT_GT(input.soundingShareOfNext(0.25, rate), 0.75) << "the device reads the tone before the untap";
    EXPECT_FALSE(links->linkListed(kPinnedNode, "Tessaphone_")) << "the second stream stays on the speaker";

    ASSERT_EQ(system->destroyProcessTap(tap), noErr);
    tap = kAudioObjectUnknown;

    // The way back was probed: the stream the session manager never moved was linked into the
    // tap's sink by the device's probe, once both streams played on their own output again.
    EXPECT_TRUE(links->linkListed(kPinnedNode, "Tessaphone_")) << "the way back is probed";
    // The graph's events during the untap, before its probe and after it, each asked the tap's
    // handover whether it was done; had one ended it, the device would have gone on to the tap's
    // monitor, which the streams left and which went with the tap's sink: silence. It reads the
    // streams through the bridge still.
    EXPECT_GT(input.soundingShareOfNext(1.0, rate), 0.75)
        << "the tap's handover did not end on the untap's graph, before or after the probe";
}
