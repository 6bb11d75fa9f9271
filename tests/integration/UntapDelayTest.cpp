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
#include "support/XrunCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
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

// A left click of the recording and how much later, in milliseconds, the right stream's click
// nearest to it is heard.
struct ClickPair {
    std::size_t frame;
    double rightAfterLeftMs;
};

std::vector<ClickPair> clickPairsHeard(const Recording& r) {
    std::vector<ClickPair> pairs;
    const auto right = clicksHeard(r, 1);
    for (std::size_t left : clicksHeard(r, 0)) {
        for (std::size_t click : right) {
            const double apart = double(click) - double(left);
            if (std::fabs(apart) < double(kClickPeriod) / 2) pairs.push_back({left, 1000.0 * apart / kClickRate});
        }
    }
    return pairs;
}

// The graph's xruns counted along the capture's frames, a few times a second on a thread of its
// own: how many fell between two frames of the capture.
class XrunTrace {
public:
    explicit XrunTrace(const SinkCapture& capture)
        : sampler_([this, &capture] {
              while (!stopped_) {
                  const std::uint64_t count = xruns_.count();
                  const std::size_t frame = capture.frames();
                  std::lock_guard lock(mutex_);
                  samples_.push_back({frame, count});
                  if (!stopped_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
              }
          }) {}
    ~XrunTrace() { stop(); }

    void stop() {
        stopped_ = true;
        if (sampler_.joinable()) sampler_.join();
    }
    // Xruns from before `from` until after `to`: the counts taken last before the one and first
    // after the other (a count comes in with the server's next report, a cycle or two late).
    std::uint64_t between(std::size_t from, std::size_t to) const {
        std::lock_guard lock(mutex_);
        std::uint64_t before = 0, after = samples_.empty() ? 0 : samples_.back().count;
        for (const Sample& s : samples_) {
            if (s.frame < from) before = s.count;
            if (s.frame > to) {
                after = s.count;
                break;
            }
        }
        return after - before;
    }

private:
    struct Sample {
        std::size_t frame;
        std::uint64_t count;
    };
    XrunCounter xruns_;
    mutable std::mutex mutex_;
    std::vector<Sample> samples_;
    std::atomic<bool> stopped_{false};
    std::thread sampler_;
};

// A cycle of the server, 1024 frames.
constexpr double kCycleMs = 1000.0 * 1024 / kClickRate;

// Cost: 58 s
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
    // The recorder and the xrun count come first: the streams' count of the cycles they missed
    // lasts only while no PipeWire context is made after them.
    constexpr double roomSeconds = 180;
    SinkCapture capture("fake_speaker", roomSeconds);
    XrunTrace xruns(capture);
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
    xruns.stop();
    CapturedSound heard = capture.stop();
    executor.main().sync([&] { manager.reset(); });

    // The capture keeps the graph's time across the cycles it missed: a click in one of them is
    // not heard and leaves its partner unpaired, and every click heard is at its time.
    const auto pairs = clickPairsHeard(heard.sound);
    const auto firstAfter = [&](std::size_t frame) {
        return std::find_if(pairs.begin(), pairs.end(), [&](const ClickPair& p) { return p.frame >= frame; });
    };
    ASSERT_TRUE(firstAfter(0) != firstAfter(switchesFrom) && firstAfter(switchesTo) != pairs.end())
        << "clicks of both streams heard before and after the switches (the capture missed " << heard.missed.size()
        << " stretch(es) of cycles)";
    // A cycle that the graph could not finish in time (an xrun: the loaded machine left a node of
    // it late) can part the streams by a cycle, one stream's block heard a cycle later than the
    // other's, with no switch in it. So a change of the delay between two clicks counts against
    // the switches only past a cycle for each xrun between those clicks. A switch that stopped a
    // stream for a moment and let it go on where it stopped leaves no node late: it changes the
    // delay with no xrun at all.
    double unexplainedMs = 0;
    std::string trace;
    char line[160];
    for (auto p = pairs.begin() + 1; p != pairs.end(); ++p) {
        const double change = p->rightAfterLeftMs - (p - 1)->rightAfterLeftMs;
        const std::uint64_t late = xruns.between((p - 1)->frame, p->frame);
        const double unexplained = std::max(0.0, std::fabs(change) - double(late) * kCycleMs);
        unexplainedMs += unexplained;
        std::snprintf(line, sizeof line, "%+7.2f s: %+6.1f ms (%+6.1f ms, %llu xrun(s) since the clicks before)\n",
                      (double(p->frame) - double(switchesFrom)) / kClickRate, p->rightAfterLeftMs, change,
                      static_cast<unsigned long long>(late));
        trace += line;
    }
    const double before = (firstAfter(switchesFrom) - 1)->rightAfterLeftMs, after = pairs.back().rightAfterLeftMs;
    std::printf(
        "delay at the speaker against the untapped stream: %+.1f ms before 100 switches, %+.1f ms after, %.1f ms of "
        "its changes with no xrun to part the streams (cycles the client missed, counted as played: %.1f ms left, "
        "%.1f ms right; cycles the capture missed: %.1f ms)\n",
        before, after, unexplainedMs, 1000.0 * streams.missedFrames(ClickStreams::Side::left) / kClickRate,
        1000.0 * streams.missedFrames(ClickStreams::Side::right) / kClickRate,
        1000.0 * double(heard.missedFrames()) / kClickRate);
    // On a loaded machine one stream of the two may still miss a cycle or two alone; a stream
    // stopped at a switch for the 174 ms once heard, or held up at every untap, goes far past three.
    EXPECT_LT(unexplainedMs, 64.0) << "the delay at each click (seconds from the first switch):\n" << trace;
}

}  // namespace
