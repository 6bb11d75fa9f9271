// A stream's delay at the speaker after a hundred taps and untaps is what it was before: a switch
// that stopped a stream for a moment and let it go on where it stopped would leave it playing that
// much later for good, out of step with the picture of a video.
#include "engine/AudioTapManager.h"
#include "platform/Clock.h"
#include "platform/ThreadExecutor.h"
#include "platform/pipewire/PipeWireAudioSystem.h"
#include "support/AudioHarness.h"
#include "support/ClickStreams.h"
#include "support/SinkCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <thread>

using namespace tessaphone;
using namespace tessaphone::platform;
using namespace tessaphone::testing;

namespace {

constexpr std::uint32_t kClickRate = 48000;
// Far apart, so that a delay of up to a second either way still names its click.
constexpr std::size_t kClickPeriod = 2 * kClickRate;

// Frames of a recording at which a click begins on `channel`.
std::vector<std::size_t> clicksHeard(const Recording& r, unsigned channel) {
    std::vector<std::size_t> at;
    for (std::size_t frame = 0; frame < r.frames(); ++frame) {
        if (std::fabs(r.samples[frame * r.channels + channel]) < 0.25f) continue;
        if (at.empty() || frame > at.back() + kClickRate / 4) at.push_back(frame);
    }
    return at;
}

// In milliseconds, how much later the right stream's click is heard than the left one's nearest
// to it, at the last pair of clicks in [from, to) of the recording.
std::optional<double> rightAfterLeftMs(const Recording& r, std::size_t from, std::size_t to) {
    std::optional<double> delay;
    const auto right = clicksHeard(r, 1);
    for (std::size_t left : clicksHeard(r, 0)) {
        if (left < from || left >= to) continue;
        for (std::size_t click : right) {
            const double apart = double(click) - double(left);
            if (std::fabs(apart) < double(kClickPeriod) / 2) delay = 1000.0 * apart / kClickRate;
        }
    }
    return delay;
}

TEST(UntapDelayTest, aHundredTapsAndUntapsLeaveAStreamsDelayAtTheSpeakerAsItWas) {
    lockSoundServer();
    auto system = PipeWireAudioSystem::connect();
    TESSAPHONE_NEED_SOUND_SERVER(system);
    ThreadExecutor executor;
    SystemClock clock;
    std::unique_ptr<engine::AudioTapManager> manager;
    executor.main().sync([&] { manager = std::make_unique<engine::AudioTapManager>(*system, executor, clock); });

    // Two streams of one client click every two seconds of what each has written, as players of
    // a file do, the right one as a process of its own that is tapped and untapped. A cycle the
    // loaded machine made this client miss would hold one stream up and not always the other: the
    // streams count those as written, so what parts them is the graph's doing, the switches'.
    // The recorder comes first: the streams' count of the cycles they missed lasts only while no
    // PipeWire context is made after them.
    constexpr double roomSeconds = 180;
    SinkCapture capture("fake_speaker", roomSeconds);
    const pid_t posingPid = 434343;
    ClickStreams streams(posingPid, kClickPeriod, ClickStreams::Count::ownFrames);
    ASSERT_TRUE(streams.ok());
    ASSERT_TRUE(waitUntil(
        [&] {
            return processObjectOf(*system, posingPid) != kAudioObjectUnknown &&
                   linked(ClickStreams::rightName, "fake_speaker") && linked(ClickStreams::leftName, "fake_speaker");
        },
        kGraphSeconds));
    // Two clicks before the first switch.
    const std::size_t linkedAt = capture.frames();
    ASSERT_TRUE(waitUntil([&] { return capture.frames() > linkedAt + 5 * kClickRate; }, kGraphSeconds));
    const std::size_t switchesFrom = capture.frames();
    for (int round = 0; round < 50; ++round) {
        bool tapped = false;
        executor.main().sync([&] { tapped = manager->createTap(posingPid, std::nullopt); });
        EXPECT_TRUE(tapped);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        executor.main().sync([&] { manager->removeTap(posingPid); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // Two clicks after the last.
    const std::size_t switchesTo = capture.frames();
    ASSERT_TRUE(waitUntil([&] { return capture.frames() > switchesTo + 5 * kClickRate; }, kGraphSeconds));
    CapturedSound heard = capture.stop();
    executor.main().sync([&] { manager.reset(); });

    // The capture keeps the graph's time across the cycles it missed: a click in one of them is
    // not heard and leaves its partner unpaired, and every click heard is at its time.
    const auto before = rightAfterLeftMs(heard.sound, 0, switchesFrom);
    const auto after = rightAfterLeftMs(heard.sound, switchesTo, heard.sound.frames());
    ASSERT_TRUE(before && after) << "clicks of both streams heard before and after the switches (the capture missed "
                                 << heard.missed.size() << " stretch(es) of cycles)";
    std::printf(
        "delay at the speaker against the untapped stream: %+.1f ms before 100 switches, %+.1f ms after "
        "(cycles the client missed, counted as played: %.1f ms left, %.1f ms right; cycles the capture "
        "missed: %.1f ms)\n",
        *before, *after, 1000.0 * streams.missedFrames(ClickStreams::Side::left) / kClickRate,
        1000.0 * streams.missedFrames(ClickStreams::Side::right) / kClickRate,
        1000.0 * double(heard.missedFrames()) / kClickRate);
    // A cycle of the server is 21 ms. On a loaded machine one stream of the two may still miss a
    // cycle or two alone; a stream stopped at a switch for the 174 ms once heard, or held up at
    // every untap, goes far past three.
    EXPECT_LT(std::fabs(*after - *before), 64.0);
}

}  // namespace
