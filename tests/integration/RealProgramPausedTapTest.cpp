// The built program with an application tapped that pauses (its stream closed, its connection kept)
// and plays again: while it pauses, the tap's device leaves the graph, and when it plays again the
// speaker hears it through the tap at once, at its level.
#include "support/AudioHarness.h"
#include "support/RealProgramRun.h"
#include "support/SineGlitches.h"
#include "support/XrunCounter.h"

#include "platform/pipewire/PipeWireAudioSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <sys/wait.h>

namespace {

using namespace tessaphone;
using namespace tessaphone::testing;

// Run by runRealProgram with applications named pause1…4; pause1 is the stream client (a sine at
// amplitude 0.25, SIGUSR1 closes and reopens its stream), at $client. Beside it a baseline plays
// $work/right.wav (the same tone on the right channel only) straight into the speaker's right
// input, as a source node the program never taps. Records the speaker to $work/before.wav while
// pause1 plays tapped and to $work/again.wav from the moment it plays again; prints "rested" once
// the tap's device was seen out of the graph. Around the second recording it touches
// $work/recording and waits for $work/counting, then touches $work/recorded and waits for
// $work/counted. Exits 90 when the window does not appear, 91 when the tap does not, 93 when the
// device never rests, 96 when the recorder ends before it records, 97 when the baseline ends
// before it plays.
constexpr const char* kPausedTapScript = R"script(
ln -sf "$client" "$work/bin/pause1"
TESSAPHONE_STREAM_CLIENT=440 "$work/bin/pause1" >/dev/null 2>&1 &
player=$!
pw-play -P '{ media.class = "Audio/Source" node.name = "pause-baseline" }' "$work/right.wav" &
baseline=$!
until pw-link pause-baseline:capture_FR fake_speaker:playback_FR 2>/dev/null; do
  kill -0 "$baseline" 2>/dev/null || exit 97
  sleep 0.1
done
"$program" >"$log" 2>&1 &
pid=$!
[ -n "$(find_window Tessaphone)" ] || exit 90
await_taps 1
# Whether a device of ours plays into the speaker.
device_linked() {
  pw-link -l 2>/dev/null | awk '/^[^ \t]/ { ours = ($0 ~ /^com\.quillmere\.tessaphone\.agg/) }
    ours && /fake_speaker:/ { found = 1 } END { exit !found }'
}
until device_linked; do running || exit 91; sleep 0.2; done
sleep 1
timeout 1.5 pw-record --target fake_speaker -P '{ stream.capture.sink = true }' "$work/before.wav" || true
kill -USR1 "$player"
for _ in $(seq 300); do device_linked || break; running || exit 91; sleep 0.1; done
device_linked && exit 93
echo rested
sleep 1
record_speaker "$work/again.wav"
# The test counts the graph's late cycles from here until the recording has ended.
touch "$work/recording"
until [ -e "$work/counting" ]; do sleep 0.05; done
kill -USR1 "$player"
sleep 1.5
stop_recording
touch "$work/recorded"
until [ -e "$work/counted" ]; do sleep 0.05; done
kill "$pid"
wait "$pid"
)script";

// Cost: 16 s
TEST(RealProgramPausedTapTest, aPausedApplicationsDeviceRestsAndItIsHeardAtOnceWhenItPlaysAgain) {
    lockSoundServer();
    TESSAPHONE_NEED_SOUND_SERVER(platform::PipeWireAudioSystem::connect());
    const std::string program = std::string(TESSAPHONE_BINARY_DIR) + "/app/shell/tessaphone";
    ASSERT_TRUE(std::filesystem::exists(program)) << "build the program first: " << program;

    TempDir dir;
    writeSineWav(dir.file("right.wav"), 440, 0.25, 120, SineChannels::rightOnly);
    const std::string script = "client=" + selfExecutable() + "\n" + kPausedTapScript;
    // The tapped path is a chain of nodes (the application, the tap's sink, the program's device):
    // one that the loaded machine leaves late for a cycle silences the path in it, while the
    // baseline, a single node, may keep its deadline. The cycles in which a node of the path was
    // late are counted while the recording after the resume is taken.
    XrunCounter xruns([](std::string_view node) {
        return node == "stream-client" || node.starts_with("Tessaphone_") ||
               node.starts_with("com.quillmere.tessaphone.agg");
    });
    std::atomic<bool> ended{false};
    int status = 0;
    std::thread run([&] {
        status = runRealProgram(dir, script.c_str(), "pause", 120);
        ended = true;
    });
    // The server reports only while its graph runs: here the baseline plays.
    auto countAt = [&](const char* mark, const char* answer, bool* reported = nullptr) {
        while (!ended && !std::filesystem::exists(dir.file(mark)))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (reported) *reported = xruns.ok();
        const std::uint64_t count = xruns.count();
        std::ofstream(dir.file(answer)).flush();
        return count;
    };
    bool reported = false;
    const std::uint64_t lateBefore = countAt("recording", "counting", &reported);
    const std::uint64_t late = countAt("recorded", "counted") - lateBefore;
    run.join();
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    ASSERT_EQ(WEXITSTATUS(status), 0) << readAll(dir.file("program.log"));
    ASSERT_TRUE(reported) << "the server reports its xruns";
    EXPECT_NE(readAll(dir.file("out")).find("rested"), std::string::npos);

    // The tone is -15 dBFS RMS; heard through the tap at its full volume.
    const double before = steadyLevelDb(readWav(dir.file("before.wav")));
    EXPECT_NEAR(before, -15.05, 0.5) << "heard through the tap before the pause";

    // The left channel is the tapped application alone, the right minus the left the baseline
    // alone. A window in which both are off their level is a cycle the server or the recorder lost
    // for every client and is set aside; one in which the tapped application alone is off is the
    // tap's, unless a late cycle of the graph accounts for it.
    const Recording again = readWav(dir.file("again.wav"));
    auto levelsOf = [&](std::vector<float> samples) {
        return windowLevelsDb(Recording{again.sampleRate, 1, std::move(samples)}, 0.01);
    };
    const std::vector<double> tapped = levelsOf(channelOf(again, 0));
    const std::vector<double> baseline = levelsOf(channelOf(again, 1, 0));
    const auto first = std::find_if(tapped.begin(), tapped.end(), [](double db) { return db > -40; });
    ASSERT_NE(first, tapped.end()) << "heard again after the pause";
    auto atLevel = [](double db) { return db > -15.6 && db < -14.5; };
    std::size_t judged = 0, held = 0, shared = 0;
    std::string off;
    for (auto w = std::size_t(first - tapped.begin()); w < tapped.size(); ++w) {
        if (atLevel(tapped[w])) {
            ++judged;
            ++held;
        } else if (!atLevel(baseline[w])) {
            ++shared;
        } else {
            ++judged;
            off += " " + std::to_string(10 * (w - std::size_t(first - tapped.begin()))) + " ms";
        }
    }
    // A late cycle of the path silences it for up to 2048 frames (the server's longest cycle),
    // which touch at most six windows.
    EXPECT_GE(held + 3 + 6 * late, judged)
        << "at its level from the start, with no gap: " << held << " of " << judged << " windows; off its level alone at"
        << off << "; " << late << " late cycle(s) of the tapped path";
    EXPECT_LE(4 * shared, judged) << "the server ran: the baseline was heard in most windows (" << shared
                                  << " lost with it)";
    const std::string log = readAll(dir.file("program.log"));
    EXPECT_EQ(log.find("Dead tap detected"), std::string::npos) << "a resting device is not a dead tap";
}

}  // namespace
