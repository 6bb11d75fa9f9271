// The handover at a tap and an untap, heard at the speaker over many switches: what it counts is
// the cycles lost or played twice.
#include "engine/AudioTapManager.h"
#include "platform/Clock.h"
#include "platform/ThreadExecutor.h"
#include "platform/pipewire/PipeWireAudioSystem.h"
#include "support/AudioHarness.h"
#include "support/SineGlitches.h"
#include "support/SinkCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

using namespace tessaphone;
using namespace tessaphone::platform;
using namespace tessaphone::testing;

namespace {

// Taps and untaps a client once for each entry of `untapAfter` (the time from a tap to its untap),
// waiting `settle` after each untap, and returns the glitches heard at the speaker near a switch.
std::vector<std::string> glitchesHeardAtSwitches(PipeWireAudioSystem& system,
                                                 const std::vector<std::chrono::milliseconds>& untapAfter,
                                                 std::chrono::milliseconds settle)
{
    TempDir dir;
    ThreadExecutor executor;
    SystemClock clock;
    std::unique_ptr<engine::AudioTapManager> manager;
    executor.main().sync([&] { manager = std::make_unique<engine::AudioTapManager>(system, executor, clock); });

    // Beside the tapped client a second one, never tapped, plays the same tone on the right
    // channel only (the right minus the left is it alone): a glitch it shares is the server's, a
    // cycle lost for every client, not a switch's.
    auto client = startStreamClient(440);
    writeSineWav(dir.file("right.wav"), 440, 0.25, 300, SineChannels::rightOnly);
    auto baseline = startPlayer(dir.file("right.wav"), "BaselineApp");
    EXPECT_TRUE(waitUntil([&] { return linked("stream-client", "fake_speaker") && linked("pw-play", "fake_speaker"); }, 5));

    // Two recorders, so that a cycle one of them missed is not taken for the speaker's. They
    // record in real-time callbacks: pw-record dropped 2048-frame blocks from its main thread on a
    // loaded machine, which read here as the switches' silences. A hundred switches take half a
    // minute; a capture that fills its room before the stop could not be placed on the clock.
    constexpr double roomSeconds = 120;
    SinkCapture firstRecording("fake_speaker", roomSeconds);
    SinkCapture secondRecording("fake_speaker", roomSeconds);
    auto start = std::chrono::steady_clock::now();
    auto msSinceStart = [&] {
        return double(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    };
    std::vector<double> switches;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (std::chrono::milliseconds tappedFor : untapAfter) {
        switches.push_back(msSinceStart());
        bool tapped = false;
        executor.main().sync([&] { tapped = manager->createTap(client->pid(), std::nullopt); });
        EXPECT_TRUE(tapped);
        std::this_thread::sleep_for(tappedFor);
        switches.push_back(msSinceStart());
        executor.main().sync([&] { manager->removeTap(client->pid()); });
        std::this_thread::sleep_for(settle);
    }
    const double stoppedMs = msSinceStart();
    Recording first = firstRecording.stop(), second = secondRecording.stop();
    executor.main().sync([&] { manager.reset(); });

    const double tone = 0.25;
    double heardMs = 0;
    auto tappedFirst = sineGlitches(channelOf(first, 0), first.sampleRate, 440, tone, &heardMs);
    auto tappedSecond = sineGlitches(channelOf(second, 0), second.sampleRate, 440, tone);
    auto baselineFirst = sineGlitches(channelOf(first, 1, 0), first.sampleRate, 440, tone);
    const double recordedMs = 1000.0 * double(first.frames()) / first.sampleRate;
    EXPECT_LT(recordedMs, 1000 * roomSeconds) << "the capture had room for the whole run";
    EXPECT_GT(heardMs, recordedMs - 500) << "the tone plays through the whole recording";

    // A recorder starts at no set moment on the clock: the first may stream a quarter of a second
    // before the clock starts, while the second connects on a loaded machine. It stops when
    // asked, so its start is the clock at the stop less what it holds, and a glitch on the clock
    // is its place in the recording plus that start.
    const double recordingStartMs = stoppedMs - recordedMs;
    // The switch (even: a tap, odd: an untap) that a glitch comes from: the last one called
    // before it (give or take a cycle of the recorder's start); a switch's handover ends within
    // 400 ms.
    auto nearestSwitch = [&](const GlitchStretch& g) -> std::optional<std::size_t> {
        const double atMs = g.atMs + recordingStartMs;
        std::optional<std::size_t> last;
        for (std::size_t k = 0; k < switches.size() && switches[k] < atMs + 50; ++k) last = k;
        if (last && atMs > switches[*last] + 400) return std::nullopt;
        return last;
    };
    auto within = [](const std::vector<GlitchStretch>& glitches, const GlitchStretch& g, bool sameKind) {
        return std::any_of(glitches.begin(), glitches.end(), [&](const GlitchStretch& o) {
            return std::abs(o.atMs - g.atMs) < 30 && (!sameKind || o.kind == g.kind);
        });
    };
    int serverLost = 0;
    std::vector<std::string> heard;
    for (const GlitchStretch& g : tappedFirst) {
        std::optional<std::size_t> near = nearestSwitch(g);
        if (!near || !within(tappedSecond, g, true)) continue;
        if (within(baselineFirst, g, false)) {
            ++serverLost;
            continue;
        }
        heard.push_back(std::to_string(int(g.lengthMs)) + " ms " + describe(g.kind) + " at " + std::to_string(int(g.atMs)) + " ms, "
                        + std::to_string(int(g.atMs + recordingStartMs - switches[*near])) + " ms after " + (*near % 2 ? "an untap" : "a tap"));
    }
    std::cout << "the recording started " << int(recordingStartMs) << " ms after the clock\n";
    std::cout << switches.size() << " switches; " << heard.size() << " glitch(es) heard near them, " << serverLost
              << " more that the untapped client shared\n";
    for (const std::string& glitch : heard) std::cout << "  " << glitch << "\n";
    return heard;
}

// A cycle that the server lost for every client is excused; any other silence, doubling or skip
// near a switch is the handover's.
TEST(TapHandoverOnPipeWireTest, aHundredTapsAndUntapsNeitherSilenceDoubleNorSkipTheSound)
{
    lockSoundServer();
    auto system = PipeWireAudioSystem::connect();
    TESSAPHONE_NEED_SOUND_SERVER(system);
    const std::vector<std::chrono::milliseconds> untapAfter(50, std::chrono::milliseconds(300));
    const auto heard = glitchesHeardAtSwitches(*system, untapAfter, std::chrono::milliseconds(300));
    EXPECT_TRUE(heard.empty()) << "glitches heard at " << heard.size() << " of 100 switches";
}

// An untap that comes while the tap's own handover is still under way (its streams asked to move
// to the tap's sink, not yet there) takes the handover over: the device plays the streams from
// their own ports until their way back carries them. A tap returns with its bridge carrying, and
// the streams move in the device's first cycle with sound, so untaps 0 to 38 ms after it come
// before, during and after that move.
TEST(TapHandoverOnPipeWireTest, anUntapDuringTheTapsHandoverNeitherSilencesNorDoublesTheSound)
{
    lockSoundServer();
    auto system = PipeWireAudioSystem::connect();
    TESSAPHONE_NEED_SOUND_SERVER(system);
    std::vector<std::chrono::milliseconds> untapAfter;
    for (int ms = 0; ms < 40; ms += 2) untapAfter.emplace_back(ms);
    const auto heard = glitchesHeardAtSwitches(*system, untapAfter, std::chrono::milliseconds(300));
    EXPECT_TRUE(heard.empty()) << "glitches heard at " << heard.size() << " of " << 2 * untapAfter.size() << " switches";
}

}  // namespace
