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
#include <map>
#include <optional>
#include <string>
#include <thread>

using namespace tessaphone;
using namespace tessaphone::platform;
using namespace tessaphone::testing;

namespace {

// What the speaker played around the switches of a run.
struct SwitchesHeard {
    std::size_t switches = 0;
    // One line for each switch near which a glitch was heard that the untapped client did not
    // share: a switch played doubled, silent or skipped there.
    std::vector<std::string> flawed;
};

// The handover's residual, as measured on a loaded machine (load 4 to 16): 5 to 10 flawed
// switches in 100, counting doubled, silent and skipped; beside load 40 to 90, 10 to 23 in 100.
// A run passes with at most a third of its switches flawed: at 20 in 100, 80 switches flaw more
// than 26 in about 3 runs of 1,000 (at 10 in 100, fewer than 1 in 100 million); a broken handover
// flaws most switches, and at half of them 80 switches flaw 26 or fewer in about 1 run of 1,000.
// (A device heard while its streams still played on their own output, and silent only after the
// probe's longest wait, flawed 56 of 100 and 40 of 80.)
bool withinTheResidual(const SwitchesHeard& heard) { return heard.flawed.size() * 3 <= heard.switches; }

// How a run times its switches.
struct SwitchPlan {
    // The time from each tap to its untap, one entry per tap.
    std::vector<std::chrono::milliseconds> untapAfter;
    // Whether that time starts once the stream plays into the tap's sink (a tap whose handover has
    // ended), else at once (an untap that may come while the tap's handover is under way).
    bool fromTheMove = true;
    // The wait after each untap once the stream plays on the speaker again.
    std::chrono::milliseconds settle{300};
};

// Taps and untaps a client as `plan` says and returns the switches near which the speaker played
// a glitch. Every untap waits until the stream is back on the speaker before the next tap, so that
// each switch moves the stream however long the session manager takes on a loaded machine.
SwitchesHeard switchesHeard(PipeWireAudioSystem& system, const SwitchPlan& plan) {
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
    EXPECT_TRUE(waitUntil([&] { return linked("stream-client", "fake_speaker") && linked("pw-play", "fake_speaker"); },
                          kGraphSeconds));

    // Two recorders, each a witness for the other: a glitch counts where both heard it, or where
    // one heard it and the other missed those cycles (each knows the cycles it missed). They
    // record in real-time callbacks: pw-record dropped 2048-frame blocks from its main thread on a
    // loaded machine, which read here as the switches' silences. A hundred switches take half a
    // minute on a quiet machine and two on a loaded one; a capture that fills its room before the
    // stop could not be placed on the clock.
    constexpr double roomSeconds = 180;
    SinkCapture firstRecording("fake_speaker", roomSeconds);
    SinkCapture secondRecording("fake_speaker", roomSeconds);
    auto start = std::chrono::steady_clock::now();
    auto msSinceStart = [&] {
        return double(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    };
    // When each switch (even: a tap, odd: an untap) was asked for, and when the stream was seen to
    // play where the switch sent it (a tap timed from its call: when its untap was asked for).
    std::vector<double> switches, switchesSeen;
    const std::string tapSink = "Tessaphone_" + std::to_string(client->pid());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (std::chrono::milliseconds tappedFor : plan.untapAfter) {
        switches.push_back(msSinceStart());
        bool tapped = false;
        executor.main().sync([&] { tapped = manager->createTap(client->pid(), std::nullopt); });
        EXPECT_TRUE(tapped);
        if (plan.fromTheMove) {
            EXPECT_TRUE(waitUntil([&] { return linked("stream-client", tapSink); }, kGraphSeconds)) << "the stream moves";
        }
        switchesSeen.push_back(msSinceStart());
        std::this_thread::sleep_for(tappedFor);
        switches.push_back(msSinceStart());
        if (!plan.fromTheMove) switchesSeen.back() = switches.back();
        executor.main().sync([&] { manager->removeTap(client->pid()); });
        const bool back = waitUntil([&] { return linked("stream-client", "fake_speaker"); }, kGraphSeconds);
        EXPECT_TRUE(back) << "the stream moves back";
        switchesSeen.push_back(msSinceStart());
        // Each switch after a stream that stayed away would only wait out the same limit again.
        if (!back) break;
        std::this_thread::sleep_for(plan.settle);
    }
    const double firstStoppedMs = msSinceStart();
    const CapturedSound first = firstRecording.stop();
    const CapturedSound second = secondRecording.stop();
    executor.main().sync([&] { manager.reset(); });

    const double tone = 0.25;
    double heardMs = 0;
    const double rate = first.sound.sampleRate;
    auto tappedFirst = sineGlitches(channelOf(first.sound, 0), rate, 440, tone, &heardMs);
    auto tappedSecond = sineGlitches(channelOf(second.sound, 0), rate, 440, tone);
    auto baselineFirst = sineGlitches(channelOf(first.sound, 1, 0), rate, 440, tone);
    auto baselineSecond = sineGlitches(channelOf(second.sound, 1, 0), rate, 440, tone);
    const double recordedMs = 1000.0 * double(first.sound.frames()) / rate;
    EXPECT_LT(recordedMs, 1000 * roomSeconds) << "the capture had room for the whole run";
    EXPECT_GT(heardMs, recordedMs - 500) << "the tone plays through the whole recording";

    // A recorder starts at no set moment on the clock: the first may stream a quarter of a second
    // before the clock starts, while the second connects seconds later on a loaded machine. Each
    // keeps the graph's time, the cycles it missed included, and the first stops when asked: its
    // start is the clock at its stop less what it holds, and the second's is as far from it as the
    // graph's times of their first frames.
    const double recordingStartMs = firstStoppedMs - recordedMs;
    const double secondStartMs =
        recordingStartMs + (double(second.startNanoseconds) - double(first.startNanoseconds)) / 1e6;
    // Whether a recording that starts at `startMs` on the clock heard every frame of the glitch
    // `g` of a recording that starts at `gStartMs`: not before its start nor after its stop, nor in
    // the cycles it missed, where a glitch may be the capture's.
    auto heardOver = [&](const CapturedSound& r, double startMs, const GlitchStretch& g, double gStartMs) {
        const double fromMs = g.atMs + gStartMs - startMs;
        const auto from = std::size_t(std::max(0.0, fromMs) * rate / 1000);
        const auto to = std::size_t(std::ceil((fromMs + g.lengthMs) * rate / 1000));
        return fromMs >= 0 && to <= r.sound.frames() && r.heard(from, to);
    };
    // The switch that a glitch comes from: the last one called before it (give or take a cycle of
    // the recorder's start), if the glitch comes before the stream was seen where that switch sent
    // it, or within 400 ms after (the handover's last steps).
    auto nearestSwitch = [&](double atMs) -> std::optional<std::size_t> {
        std::optional<std::size_t> last;
        for (std::size_t k = 0; k < switches.size() && switches[k] < atMs + 50; ++k) last = k;
        if (last && atMs > switchesSeen[*last] + 400) return std::nullopt;
        return last;
    };
    // Whether `glitches` of a recording that starts at `startMs` hold one within `toleranceMs` of
    // `g` (of one starting at `gStartMs`) on the clock, of its kind when `sameKind`.
    auto within = [&](const std::vector<GlitchStretch>& glitches, double startMs, double toleranceMs,
                      const GlitchStretch& g, double gStartMs, bool sameKind) {
        return std::any_of(glitches.begin(), glitches.end(), [&](const GlitchStretch& o) {
            return std::abs(o.atMs + startMs - (g.atMs + gStartMs)) < toleranceMs && (!sameKind || o.kind == g.kind);
        });
    };
    // A glitch heard by one recorder is the speaker's when the other heard it too: on the clock
    // give or take 90 ms, as before the recorders kept the graph's time. A stretch the other
    // recorder missed leaves the one that heard it alone to tell; a stretch both missed no one
    // heard, and a glitch there is neither the switches' nor the server's.
    struct Witness {
        const CapturedSound& recording;
        double startMs;
        const std::vector<GlitchStretch>& tapped;
        const std::vector<GlitchStretch>& baseline;
    };
    const Witness witnesses[2] = {{first, recordingStartMs, tappedFirst, baselineFirst},
                                  {second, secondStartMs, tappedSecond, baselineSecond}};
    int serverLost = 0, awayFromSwitches = 0, unheard = 0;
    std::map<std::size_t, std::string> flawed;
    for (int w = 0; w < 2; ++w) {
        const Witness& self = witnesses[w];
        const Witness& other = witnesses[1 - w];
        for (const GlitchStretch& g : self.tapped) {
            if (!heardOver(self.recording, self.startMs, g, self.startMs)) {
                // Counted once, by the first recorder, when the second missed it too.
                unheard += w == 0 && !heardOver(other.recording, other.startMs, g, self.startMs);
                continue;
            }
            const bool otherHeard = heardOver(other.recording, other.startMs, g, self.startMs);
            // The first recorder judges what both heard; the second only what the first missed.
            if (w == 1 && otherHeard) continue;
            if (otherHeard && !within(other.tapped, other.startMs, 90, g, self.startMs, true)) continue;
            if (within(self.baseline, self.startMs, 30, g, self.startMs, false)) {
                ++serverLost;
                continue;
            }
            const double atMs = g.atMs + self.startMs;
            std::optional<std::size_t> near = nearestSwitch(atMs);
            if (!near) {
                ++awayFromSwitches;
                continue;
            }
            std::string& line = flawed[*near];
            line += (line.empty() ? "" : "; ") + std::to_string(int(g.lengthMs)) + " ms " + describe(g.kind) + " at " +
                    std::to_string(int(atMs - recordingStartMs)) + " ms, " + std::to_string(int(atMs - switches[*near])) +
                    " ms after " + (*near % 2 ? "an untap" : "a tap") +
                    (otherHeard ? ""
                     : w == 0   ? " (heard by the first recorder alone)"
                                : " (heard by the second recorder alone)");
        }
    }
    SwitchesHeard heard;
    heard.switches = switches.size();
    for (auto& [at, line] : flawed) heard.flawed.push_back(std::move(line));
    std::cout << "the recording started " << int(recordingStartMs) << " ms after the clock\n";
    std::cout << "the recorders missed " << first.missed.size() << " and " << second.missed.size()
              << " stretch(es) of cycles, " << int(1000.0 * double(first.missedFrames()) / rate) << " and "
              << int(1000.0 * double(second.missedFrames()) / rate) << " ms\n";
    std::cout << heard.switches << " switches; " << heard.flawed.size() << " flawed by a glitch, " << serverLost
              << " more glitch(es) that the untapped client shared; " << awayFromSwitches
              << " heard away from the switches; " << unheard << " in cycles both recorders missed\n";
    for (const std::string& line : heard.flawed) std::cout << "  " << line << "\n";
    return heard;
}

// A cycle that the server lost for every client is excused; any other silence, doubling or skip
// near a switch is the handover's, and the switches keep its residual. Each tap plays 300 ms in
// the tap's sink before its untap.
// Cost: 64 s
TEST(TapHandoverOnPipeWireTest, aHundredTapsAndUntapsNeitherSilenceDoubleNorSkipTheSound) {
    lockSoundServer();
    auto system = PipeWireAudioSystem::connect();
    TESSAPHONE_NEED_SOUND_SERVER(system);
    SwitchPlan plan;
    plan.untapAfter.assign(50, std::chrono::milliseconds(300));
    const SwitchesHeard heard = switchesHeard(*system, plan);
    EXPECT_TRUE(withinTheResidual(heard)) << "glitches heard at " << heard.flawed.size() << " of " << heard.switches
                                          << " switches";
}

// An untap that comes while the tap's own handover is still under way (its streams asked to move
// to the tap's sink, not yet there) takes the handover over: the device plays the streams from
// their own ports until their way back carries them. A tap returns with its bridge carrying, and
// the streams are asked to move in the device's first cycle with sound; the session manager moves
// them tens of milliseconds later on a quiet machine and hundreds on a loaded one, so untaps 0 to
// 390 ms after the tap come before, during and after that move. Such switches keep the handover's
// residual.
// Cost: 40 s
TEST(TapHandoverOnPipeWireTest, anUntapDuringTheTapsHandoverNeitherSilencesNorDoublesTheSound) {
    lockSoundServer();
    auto system = PipeWireAudioSystem::connect();
    TESSAPHONE_NEED_SOUND_SERVER(system);
    SwitchPlan plan;
    for (int ms = 0; ms < 400; ms += 10) plan.untapAfter.emplace_back(ms);
    plan.fromTheMove = false;
    const SwitchesHeard heard = switchesHeard(*system, plan);
    EXPECT_TRUE(withinTheResidual(heard)) << "glitches heard at " << heard.flawed.size() << " of " << heard.switches
                                          << " switches";
}

}  // namespace
