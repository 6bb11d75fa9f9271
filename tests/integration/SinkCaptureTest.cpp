// The speaker's capture on a real server: cycles it misses while its thread is held up stay in
// their place on the graph's clock, so that every sound after them is heard at its time.
#include "platform/pipewire/PipeWireAudioSystem.h"
#include "support/AudioHarness.h"
#include "support/ClickStreams.h"
#include "support/SinkCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace tessaphone::platform;
using namespace tessaphone::testing;

namespace {

// The clicks of `self` that `other` heard the time of too, as frames of `other` (which starts
// `offset` frames before `self`).
std::vector<std::size_t> clicksBothHeard(const CapturedSound& self, const CapturedSound& other, long offset) {
    std::vector<std::size_t> at;
    for (long c : clickOnsets(self.sound, 0)) {
        const long there = c + offset;
        if (there < 1 || there >= long(other.sound.frames())) continue;
        if (self.heard(std::size_t(c) - 1, std::size_t(c) + 1) &&
            other.heard(std::size_t(there) - 1, std::size_t(there) + 1)) {
            at.push_back(std::size_t(there));
        }
    }
    return at;
}

// A second capture that runs on beside it is the witness of where each click was on the graph's
// clock: the player's own timing (a cycle of latency more or less after the graph's xrun) is the
// same for both.
TEST(SinkCaptureTest, cyclesMissedWhileItsThreadIsHeldUpKeepTheLaterSoundAtItsTimeOnTheGraphsClock) {
    lockSoundServer();
    auto system = PipeWireAudioSystem::connect();
    TESSAPHONE_NEED_SOUND_SERVER(system);
    // Clicks every 100 ms of the graph's clock: no whole number of cycles, so a capture that lost
    // its place by the cycles it missed hears the later clicks off the witness's.
    constexpr unsigned kPeriod = 4800;
    ClickStreams streams(545454, kPeriod);
    ASSERT_TRUE(streams.ok());
    ASSERT_TRUE(waitUntil(
        [&] { return linked(ClickStreams::leftName, "fake_speaker") && linked(ClickStreams::rightName, "fake_speaker"); },
        kGraphSeconds));

    SinkCapture witnessCapture("fake_speaker", 10);
    SinkCapture stalledCapture("fake_speaker", 10);
    ASSERT_TRUE(waitUntil([&] { return witnessCapture.frames() > 0 && stalledCapture.frames() > 48000; }, kGraphSeconds));
    const std::size_t stalledAt = stalledCapture.frames();
    stalledCapture.stallOnce(std::chrono::milliseconds(300));
    ASSERT_TRUE(waitUntil([&] { return stalledCapture.frames() > stalledAt + 2 * 48000; }, kGraphSeconds));
    const CapturedSound stalled = stalledCapture.stop();
    const CapturedSound witness = witnessCapture.stop();

    const double rate = stalled.sound.sampleRate;
    std::printf("the stalled capture missed %zu stretch(es), %.1f ms; the witness %zu, %.1f ms\n", stalled.missed.size(),
                1000.0 * double(stalled.missedFrames()) / rate, witness.missed.size(),
                1000.0 * double(witness.missedFrames()) / rate);
    ASSERT_FALSE(stalled.missed.empty()) << "the capture missed the cycles of its thread's pause";
    // The pause is the longest stretch missed; a loaded machine may add shorter ones.
    const FrameRange pause = *std::max_element(stalled.missed.begin(), stalled.missed.end(),
                                               [](auto& a, auto& b) { return a.to - a.from < b.to - b.from; });
    EXPECT_GE(pause.to - pause.from, std::size_t(0.2 * rate)) << "a pause of 300 ms misses about as much graph time";

    // The stalled capture's frame f is the witness's frame f + offset.
    const long offset = std::lround((double(stalled.startNanoseconds) - double(witness.startNanoseconds)) * rate / 1e9);
    const std::vector<std::size_t> fromStalled = clicksBothHeard(stalled, witness, offset);
    const std::vector<std::size_t> fromWitness = clicksBothHeard(witness, stalled, -offset);
    std::vector<std::size_t> witnessClicks;
    for (std::size_t c : fromWitness) witnessClicks.push_back(std::size_t(long(c) + offset));
    EXPECT_EQ(fromStalled, witnessClicks) << "the clicks both heard, as frames of the witness";
    const auto afterThePause = std::count_if(fromStalled.begin(), fromStalled.end(),
                                             [&](std::size_t c) { return long(c) - offset >= long(pause.to); });
    EXPECT_GE(afterThePause, 10) << "clicks of the second after the pause heard by both";
}

}  // namespace
