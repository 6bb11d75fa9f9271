// A stream's delay at the speaker after a hundred taps and untaps is what it was before: a switch
// that stopped a stream for a moment and let it go on where it stopped would leave it playing that
// much later for good, out of step with the picture of a video.
#include "engine/AudioTapManager.h"
#include "platform/Clock.h"
#include "platform/ThreadExecutor.h"
#include "platform/pipewire/PipeWireAudioSystem.h"
#include "support/AudioHarness.h"
#include "support/SinkCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <thread>

using namespace tessaphone;
using namespace tessaphone::platform;
using namespace tessaphone::testing;

namespace {

constexpr std::uint32_t kClickRate = 48000;
// Far apart, so that a delay of up to a second either way still names its click.
constexpr std::size_t kClickPeriod = 2 * kClickRate;

// A 16-bit stereo WAV file that clicks (four samples at half scale) every kClickPeriod frames on
// one channel (0 left, 1 right) and is silent otherwise.
void writeClickWav(const std::string& path, unsigned channel, double seconds)
{
    const auto frames = std::uint32_t(seconds * kClickRate);
    auto put = [](std::ofstream& out, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.put(char((value >> (8 * i)) & 0xff));
    };
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    put(out, 36 + frames * 4, 4);
    out.write("WAVEfmt ", 8);
    for (auto [value, bytes] : {std::pair{16u, 4}, {1u, 2}, {2u, 2}, {kClickRate, 4}, {kClickRate * 4, 4}, {4u, 2}, {16u, 2}})
        put(out, value, bytes);
    out.write("data", 4);
    put(out, frames * 4, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const std::uint32_t sample = i % kClickPeriod < 4 ? 16384 : 0;
        put(out, channel == 0 ? sample : 0, 2);
        put(out, channel == 1 ? sample : 0, 2);
    }
}

// Frames of a recording at which a click begins on `channel`.
std::vector<std::size_t> clicksHeard(const Recording& r, unsigned channel)
{
    std::vector<std::size_t> at;
    for (std::size_t frame = 0; frame < r.frames(); ++frame) {
        if (std::fabs(r.samples[frame * r.channels + channel]) < 0.25f) continue;
        if (at.empty() || frame > at.back() + kClickRate / 4) at.push_back(frame);
    }
    return at;
}

// How much later than before the first switch the stream plays at the end, in milliseconds: the
// last click's distance from the last click before the switches, less the whole periods between.
double delayGrowthMs(const std::vector<std::size_t>& clicks, std::size_t switchesFrom)
{
    std::size_t before = 0;
    for (std::size_t frame : clicks)
        if (frame < switchesFrom) before = frame;
    const double apart = double(clicks.back()) - double(before);
    const double periods = std::round(apart / double(kClickPeriod));
    return 1000.0 * (apart - periods * double(kClickPeriod)) / kClickRate;
}

TEST(UntapDelayTest, aHundredTapsAndUntapsLeaveAStreamsDelayAtTheSpeakerAsItWas)
{
    lockSoundServer();
    auto system = PipeWireAudioSystem::connect();
    TESSAPHONE_NEED_SOUND_SERVER(system);
    ThreadExecutor executor;
    SystemClock clock;
    std::unique_ptr<engine::AudioTapManager> manager;
    executor.main().sync([&] { manager = std::make_unique<engine::AudioTapManager>(*system, executor, clock); });

    // A client of the server itself on the left, one of its PulseAudio server on the right.
    TempDir dir;
    writeClickWav(dir.file("left.wav"), 0, kToneSeconds);
    writeClickWav(dir.file("right.wav"), 1, kToneSeconds);
    auto native = startPlayer(dir.file("left.wav"), "NativeClicks");
    ChildProcess pulse({"paplay", "--client-name=PulseClicks", dir.file("right.wav")});
    ASSERT_TRUE(waitUntil([&] { return linked("pw-play", "fake_speaker") && linked("PulseClicks", "fake_speaker"); },
                          kGraphSeconds));

    constexpr double roomSeconds = 150;
    SinkCapture capture("fake_speaker", roomSeconds);
    // Two clicks of each before the first switch.
    ASSERT_TRUE(waitUntil([&] { return capture.frames() > 5 * kClickRate; }, kGraphSeconds));
    const std::size_t switchesFrom = capture.frames();
    const std::vector<pid_t> clients{native->pid(), pulse.pid()};
    for (int round = 0; round < 50; ++round) {
        for (pid_t pid : clients) {
            bool tapped = false;
            executor.main().sync([&] { tapped = manager->createTap(pid, std::nullopt); });
            EXPECT_TRUE(tapped);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (pid_t pid : clients) executor.main().sync([&] { manager->removeTap(pid); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // Two clicks of each after the last.
    const std::size_t switchesTo = capture.frames();
    ASSERT_TRUE(waitUntil([&] { return capture.frames() > switchesTo + 5 * kClickRate; }, kGraphSeconds));
    Recording heard = capture.stop();
    executor.main().sync([&] { manager.reset(); });

    for (unsigned channel : {0u, 1u}) {
        const char* client = channel == 0 ? "native client" : "PulseAudio client";
        SCOPED_TRACE(client);
        const auto clicks = clicksHeard(heard, channel);
        ASSERT_GE(clicks.size(), 4u);
        ASSERT_LT(clicks.front(), switchesFrom) << "a click before the switches";
        ASSERT_GT(clicks.back(), switchesTo) << "a click after them";
        const double growth = delayGrowthMs(clicks, switchesFrom);
        std::printf("%s: delay at the speaker %+.1f ms after 100 switches against before them\n", client, growth);
        // A cycle of the server is 21 ms; one lost at a switch and made up later is no lasting delay.
        EXPECT_LT(std::fabs(growth), 25.0);
    }
}

}  // namespace
