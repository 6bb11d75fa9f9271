// The built program on its own X display with four playing applications tapped, the frames its
// windows draw counted from the scene graph's own log line of each frame: once every stream is
// muted and the meters have come to rest, the console draws none, and the mixer window draws
// only the waveform beside its title (which sways while anything plays, at most 15 times a
// second).
#include "support/AudioHarness.h"
#include "support/RealProgramRun.h"

#include "platform/pipewire/PipeWireAudioSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <sys/wait.h>

namespace {

using namespace tessaphone;
using namespace tessaphone::testing;

// Run by runRealProgram with applications named rest1…4. Prints the
// frames of the console while the tones play and the seconds counted, the frames of the mixer
// window at rest and its seconds, and the frames of the console at rest and its seconds; exits
// 90 when a window does not appear, 91 when the taps do not, 92 when a window does not close.
constexpr const char* kFramesAtRestScript = R"script(
# A tone that swells and fades three times a second, so that playing meters keep moving.
sox -q -n -r 48000 -c 2 -b 16 "$work/tone.wav" synth 120 sine 440 vol 0.5 tremolo 3 90
for a in 1 2 3 4; do "$work/bin/rest$a" --playback "$work/tone.wav" >/dev/null 2>&1 & done
QT_LOGGING_RULES=qt.scenegraph.time.renderloop=true QT_FORCE_STDERR_LOGGING=1 "$program" >"$log" 2>&1 &
pid=$!
frames() { grep -ci "frame rendered" "$log" || true; }
now() { date +%s.%N; }
# The frames drawn over $1 seconds and the seconds that really passed.
count() {
  local f0 t0
  f0=$(frames) t0=$(now)
  sleep "$1"
  echo "$(($(frames) - f0)) $(awk -v a="$(now)" -v b="$t0" 'BEGIN { print a - b }')"
}
# Waits until no frame has been drawn for 2 s (at most 40 s).
settle() {
  local last still=0
  last=$(frames)
  for _ in $(seq 200); do
    sleep 0.2
    if [ "$(frames)" = "$last" ]; then
      still=$((still + 1))
      [ "$still" -ge 10 ] && return
    else
      still=0 last=$(frames)
    fi
  done
}
# Waits until a second passes in which at most $1 frames are drawn (at most 8 s): the meters have
# fallen to rest, and what still draws is what draws at rest.
rest_below() {
  local before
  for _ in $(seq 8); do
    before=$(frames)
    sleep 1
    [ $(($(frames) - before)) -le "$1" ] && return
  done
}
mute_all() { pactl list short sink-inputs | cut -f1 | while read -r i; do pactl set-sink-input-mute "$i" "$1"; done; }
[ -n "$(find_window Tessaphone)" ] || exit 90
await_taps 4
# The session manager gives a stream the mute its application had last: every run starts and
# ends unmuted.
trap 'mute_all 0; end_jobs' EXIT
mute_all 0
sleep 2
mute_all 1
rest_below 15
popover=$(count 4)
close Tessaphone
mute_all 0
xdotool key super+shift+c
[ -n "$(find_window "Tessaphone Command Center")" ] || exit 90
sleep 2
playing=$(count 2)
mute_all 1
settle
console=$(count 4)
echo "$playing $popover $console"
kill "$pid"
wait "$pid"
)script";

// Cost: 38 s
TEST(RealProgramFramesAtRestTest, windowsDrawNothingButTheWaveformOnceEveryLevelRests) {
    lockSoundServer();
    TESSAPHONE_NEED_SOUND_SERVER(platform::PipeWireAudioSystem::connect());
    const std::string program = std::string(TESSAPHONE_BINARY_DIR) + "/app/shell/tessaphone";
    const std::string closer = std::string(TESSAPHONE_BINARY_DIR) + "/tests/close_window";
    ASSERT_TRUE(std::filesystem::exists(program)) << "build the program first: " << program;
    ASSERT_TRUE(std::filesystem::exists(closer)) << "build close_window first: " << closer;

    TempDir dir;
    const int status = runRealProgram(dir, kFramesAtRestScript, "rest", 240);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    ASSERT_EQ(WEXITSTATUS(status), 0) << readAll(dir.file("program.log"));

    int playingFrames = -1, popoverFrames = -1, consoleFrames = -1;
    double playingSeconds = 0, popoverSeconds = 0, consoleSeconds = 0;
    std::istringstream(readAll(dir.file("out"))) >> playingFrames >> playingSeconds >> popoverFrames >> popoverSeconds >>
        consoleFrames >> consoleSeconds;
    ASSERT_GT(playingSeconds, 0) << readAll(dir.file("out"));
    // The count sees frames at all: moving meters draw.
    EXPECT_GT(playingFrames, 0) << "no frame counted in " << playingSeconds << " s of playing meters";
    // Muted streams still play: the waveform sways, one frame per update, at most 15 a second.
    EXPECT_GT(popoverFrames, 0) << "the waveform stood still";
    EXPECT_LE(popoverFrames, static_cast<int>(popoverSeconds * 15) + 1)
        << popoverFrames << " frames in " << popoverSeconds << " s of the mixer window at rest";
    EXPECT_EQ(consoleFrames, 0) << consoleFrames << " frames in " << consoleSeconds << " s of the console at rest";
}

}  // namespace
