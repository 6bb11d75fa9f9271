/*
 * Checks that a process tap never strands a player's stream when the mixer ends early. SetUp
 * starts a tone player, waits for it to link to fake_speaker and works out the name of the tap's
 * sink from the player's pid. Each test then taps the player from a child mixer (this executable,
 * chosen through an environment variable) or from an in-process connection. It ends the mixer by
 * SIGKILL, by SIGTERM or SIGINT, or by destroying it. It then checks the keys left behind, where
 * the stream is linked, and that the tone is heard at its level.
 */
#include "platform/pipewire/PipeWireAudioSystem.h"
#include "support/AudioHarness.h"
#include "support/Listening.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tessaphone::platform;
using namespace tessaphone::testing;

namespace {

// A second output, as a user adds one; unloaded when dropped.
struct SecondSpeakerSink {
    // The sink counts as loaded only when pactl exits with status 0, so a test can assert on it
    // before routing to it.
    SecondSpeakerSink() {
        ChildProcess load({"pactl", "load-module", "module-null-sink", "sink_name=second_speaker"});
        loaded = load.wait() == 0;
    }
    // Runs even when loading failed; the exit status of the unload is ignored.
    ~SecondSpeakerSink() {
        ChildProcess unload({"pactl", "unload-module", "module-null-sink"});
        unload.wait();
    }
    bool loaded = false;
};

// The mixer runs in a child: this same executable in mixer mode (support/MixerChild.cpp).
class ExitSafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        lockSoundServer();
        // The probe only tells whether a server is reachable and is released at once, so no
        // connection of this process outlives SetUp.
        auto probe = PipeWireAudioSystem::connect();
        TESSAPHONE_NEED_SOUND_SERVER(probe);
        probe.reset();
        tone = dir.file("tone.wav");
        writeSineWav(tone, 440, 0.25, kToneSeconds);
        player = startPlayer(tone, "ToneApp");
        // Every test starts from the player linked to fake_speaker, so "back on the speaker"
        // always compares with a known route.
        ASSERT_TRUE(waitUntil([&] { return linked("pw-play", "fake_speaker"); }, kGraphSeconds));
        // Matches the sink a tap of the player links to, e.g. pid 4321 gives "Tessaphone_4321".
        tapSink = "Tessaphone_" + std::to_string(player->pid());
    }

    std::unique_ptr<ChildProcess> startMixer(bool guard) {
        // For example pid 4321 with the guard gives "4321:guard"; the child reads it from
        // TESSAPHONE_MIXER_CHILD.
        std::string request = std::to_string(player->pid()) + (guard ? ":guard" : "");
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{"env", "TESSAPHONE_MIXER_CHILD=" + request, selfExecutable()});
    }

    // Waits until `sink` plays the tone at its own level.
    ::testing::AssertionResult toneHeardOn(const std::string& sink) {
        // Allows 0.1 dB either way; each sink's take goes to its own file in dir.
        return hearsLevel(sink, toneLevel, 0.1, dir.file(sink + ".wav"));
    }

    TempDir dir;
    std::string tone;
    std::string tapSink;
    std::unique_ptr<ChildProcess> player;
    // RMS of a sine of amplitude 0.25 in dBFS: 0.25 / 1.414 = 0.1768, and 20 log10 of that is
    // about -15.05 dB.
    const double toneLevel = 20 * std::log10(0.25 / std::sqrt(2.0));
};

TEST_F(ExitSafetyTest, aKilledMixerLeavesTheToneOnTheSpeakerAndTheNextStartClearsItsKeys) {
    auto mixer = startMixer(false);
    // Waiting for the link proves the tap exists before the kill.
    ASSERT_TRUE(waitUntil([&] { return linked("pw-play", tapSink); }, kGraphSeconds)) << "the child tapped the player";

    // SIGKILL cannot be caught, so the child gets no chance to undo its tap.
    mixer->signal(SIGKILL);
    mixer->wait();
    ASSERT_TRUE(waitUntil([&] { return linked("pw-play", "fake_speaker"); }, kGraphSeconds));
    EXPECT_TRUE(toneHeardOn("fake_speaker"));
    EXPECT_EQ(tapTargets(), std::vector<std::string>{tapSink}) << "the killed mixer left its key behind";

    // Connecting alone, with no tap made, is what must clear the stale key.
    auto next = PipeWireAudioSystem::connect();
    ASSERT_TRUE(next);
    EXPECT_TRUE(waitUntil([&] { return tapTargets().empty(); }, kGraphSeconds)) << "the next start clears stale keys";
}

TEST_F(ExitSafetyTest, aKilledMixerLeavesTheUsersRouteForTheNextStartToPutBack) {
    SecondSpeakerSink second;
    ASSERT_TRUE(second.loaded);
    ASSERT_TRUE(routeEveryStreamTo("second_speaker", "pw-play"));
    // Recorded before any tap, so it can be compared with the target after recovery.
    const auto routed = streamTargets();
    ASSERT_EQ(routed.size(), 1u) << "the user's route is the stream's target.object";

    auto mixer = startMixer(false);
    ASSERT_TRUE(waitUntil([&] { return linked("pw-play", tapSink); }, kGraphSeconds));
    mixer->signal(SIGKILL);
    mixer->wait();

    auto next = PipeWireAudioSystem::connect();
    ASSERT_TRUE(next);
    EXPECT_TRUE(waitUntil([&] { return streamTargets() == routed; }, kGraphSeconds))
        << "its key names the user's sink again";
    // Both halves are needed: the stream must have moved, not been linked to both sinks.
    EXPECT_TRUE(waitUntil([&] { return linked("pw-play", "second_speaker") && !linked("pw-play", "fake_speaker"); },
                          kGraphSeconds));
    EXPECT_TRUE(toneHeardOn("second_speaker"));
}

TEST_F(ExitSafetyTest, terminateAndInterruptMoveTheStreamsBackBeforeTheMixerEnds) {
    for (int sig : {SIGTERM, SIGINT}) {
        auto mixer = startMixer(true);
        ASSERT_TRUE(waitUntil([&] { return linked("pw-play", tapSink); }, kGraphSeconds));
        mixer->signal(sig);
        // The child must still die by this very signal; handling it must not turn it into a normal
        // exit.
        int status = mixer->wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << "the mixer still ends by the signal";
        EXPECT_EQ(WTERMSIG(status), sig);
        // Checked with no wait, so the key must be gone before the process ended.
        EXPECT_TRUE(tapTargets().empty()) << "no key left behind after signal " << sig;
        ASSERT_TRUE(waitUntil([&] { return linked("pw-play", "fake_speaker"); }, kGraphSeconds));
    }
    // Heard once, after both rounds, on the same player.
    EXPECT_TRUE(toneHeardOn("fake_speaker"));
}

TEST_F(ExitSafetyTest, destroyingTheSystemWithALiveTapMovesTheStreamBack) {
    auto system = PipeWireAudioSystem::connect();
    ASSERT_TRUE(system);
    AudioObjectID process = kAudioObjectUnknown;
    ASSERT_TRUE(waitUntil([&] { return (process = processObjectOf(*system, player->pid())) != kAudioObjectUnknown; },
                          kGraphSeconds));
    ASSERT_TRUE(system->createProcessTap(TapDescription::stereoMixdownOfProcesses({process})).ok());
    ASSERT_TRUE(waitUntil([&] { return linked("pw-play", tapSink); }, kGraphSeconds));

    // Destroys the system while its tap is still live; the key is checked straight after, with no
    // wait.
    system.reset();
    EXPECT_TRUE(tapTargets().empty());
    ASSERT_TRUE(waitUntil([&] { return linked("pw-play", "fake_speaker"); }, kGraphSeconds));
    EXPECT_TRUE(toneHeardOn("fake_speaker"));
}

}  // namespace
