// The built program with an application tapped that pauses (its stream closed, its connection kept)
// and plays again: while it pauses, the tap's device leaves the graph, and when it plays again the
// speaker hears it through the tap at once, at its level.
#include "support/AudioHarness.h"
#include "support/RealProgramRun.h"

#include "platform/pipewire/PipeWireAudioSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/wait.h>

namespace {

using namespace tessaphone;
using namespace tessaphone::testing;

// Run by runRealProgram with applications named pause1…4; pause1 is the stream client (a sine at
// amplitude 0.25, SIGUSR1 closes and reopens its stream), at $client. Records the speaker to
// $work/before.wav while it plays tapped and to $work/again.wav from the moment it plays again;
// prints "rested" once the tap's device was seen out of the graph. Exits 90 when the window does
// not appear, 91 when the tap does not, 93 when the device never rests, 96 when the recorder ends
// before it records.
constexpr const char* kPausedTapScript = R"script(
ln -sf "$client" "$work/bin/pause1"
TESSAPHONE_STREAM_CLIENT=440 "$work/bin/pause1" >/dev/null 2>&1 &
player=$!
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
kill -USR1 "$player"
sleep 1.5
stop_recording
kill "$pid"
wait "$pid"
)script";

TEST(RealProgramPausedTapTest, aPausedApplicationsDeviceRestsAndItIsHeardAtOnceWhenItPlaysAgain) {
    lockSoundServer();
    TESSAPHONE_NEED_SOUND_SERVER(platform::PipeWireAudioSystem::connect());
    const std::string program = std::string(TESSAPHONE_BINARY_DIR) + "/app/shell/tessaphone";
    ASSERT_TRUE(std::filesystem::exists(program)) << "build the program first: " << program;

    TempDir dir;
    const std::string script = "client=" + selfExecutable() + "\n" + kPausedTapScript;
    const int status = runRealProgram(dir, script.c_str(), "pause", 120);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    ASSERT_EQ(WEXITSTATUS(status), 0) << readAll(dir.file("program.log"));
    EXPECT_NE(readAll(dir.file("out")).find("rested"), std::string::npos);

    // The tone is -15 dBFS RMS; heard through the tap at its full volume.
    const double before = steadyLevelDb(readWav(dir.file("before.wav")));
    EXPECT_NEAR(before, -15.05, 0.5) << "heard through the tap before the pause";
    const auto again = windowLevelsDb(readWav(dir.file("again.wav")), 0.01);
    const auto first = std::find_if(again.begin(), again.end(), [](double db) { return db > -40; });
    ASSERT_NE(first, again.end()) << "heard again after the pause";
    const auto held = std::count_if(first, again.end(), [](double db) { return db > -15.6 && db < -14.5; });
    EXPECT_GE(held, std::distance(first, again.end()) - 3) << "at its level from the start, with no gap";
    const std::string log = readAll(dir.file("program.log"));
    EXPECT_EQ(log.find("Dead tap detected"), std::string::npos) << "a resting device is not a dead tap";
}

}  // namespace
