// The built program on its own X display with thirteen playing applications tapped and the
// effects areas of the first three rows open: the mixer window's list wheeled down and up in
// quick bursts, again and again, keeps answering and keeps its memory. (Rows that opened their
// effects area only once made grew under the list as it laid them out; the list then made and
// dropped rows without end inside one frame, and the window froze while its memory ran away.)
#include "support/AudioHarness.h"
#include "support/RealProgramRun.h"

#include "platform/pipewire/PipeWireAudioSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>

namespace {

using namespace tessaphone;
using namespace tessaphone::testing;

// Run by runRealProgram with thirteen players. A session bus of its own lets the script ask the
// program a question that its main thread answers (the shortcut action that lists the
// applications), as a window manager asks whether a window answers. The EQ buttons of the first
// three rows are clicked from the third up, so that an opening moves none of the buttons still to
// click. Then ten rounds, each of six bursts of five wheel clicks down and four of seven up with
// the pointer over the list, a tenth of a second apart; the program must answer within a second
// after every burst, and its resident size stay within $may_grow kB of its size before the first. Exits 90 when the window
// does not show, 94 when the bus does not start, 95 when a click on an EQ button changed nothing,
// 97 when the program did not answer after a burst, 98 when its memory grew too much; what it
// measured is in the output.
constexpr const char* kWheelBurstsScript = R"script(
dbus-daemon --session --nofork --print-address=3 3>"$work/bus" &
bus=$!
until [ -s "$work/bus" ]; do kill -0 "$bus" 2>/dev/null || exit 94; sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
for n in $(seq -w 1 13); do "$work/bin/wheel$n" --playback "$work/tone.wav" >/dev/null 2>&1 & done
"$program" >"$log" 2>&1 &
pid=$!
window=$(find_window Tessaphone)
[ -n "$window" ] || exit 90
await_taps 13
sleep 2
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$pid/status"; }
# A digest of the list's part that holds the first three rows.
list() {
  ffmpeg -loglevel error -f x11grab -video_size 300x320 -i "$DISPLAY+30,110" -frames:v 1 -f rawvideo - | md5sum
}
answers() {
  dbus-send --session --print-reply --reply-timeout=1000 --dest=com.quillmere.tessaphone /com/quillmere/tessaphone \
    com.quillmere.tessaphone.Shortcuts.ListAudioApps >/dev/null 2>&1
}
# The EQ buttons of rows 3, 2 and 1 (the window is at the screen's corner: no window manager).
for y in 417 315 213; do
  before=$(list)
  xdotool mousemove --window "$window" 79 $y click 1
  sleep 1
  [ "$(list)" != "$before" ] || { echo "the EQ button at y $y opened nothing"; exit 95; }
done
sleep 1
start=$(rss)
echo "resident before the bursts: $start kB"
xdotool mousemove --window "$window" 180 300
# A burst of wheel clicks; the question whether the program answers goes at once, answered or
# not while the next bursts come, as quick as a hand on the wheel.
burst() { # burst BUTTON CLICKS WHAT
  xdotool click --repeat "$2" --delay 10 "$1"
  (answers || echo "$3: no answer within a second" >>"$work/unanswered") &
  asked+=($!)
  now=$(rss)
  if [ $((now - start)) -gt "$may_grow" ]; then
    echo "$3: resident $now kB, $start kB before the bursts"
    kill -KILL "$pid"
    exit 98
  fi
  sleep 0.1
}
for round in $(seq 10); do
  asked=()
  for b in $(seq 6); do burst 5 5 "round $round, burst $b down"; done
  for b in $(seq 4); do burst 4 7 "round $round, burst $b up"; done
  wait "${asked[@]}"
  if [ -s "$work/unanswered" ]; then
    cat "$work/unanswered"
    kill -KILL "$pid"
    exit 97
  fi
  echo "round $round: resident $(rss) kB"
done
)script";

// How much the program may grow while the list is wheeled, in kB: rows made for the first time
// as they come into view take memory once.
constexpr long kMayGrowKb = 20 * 1024;

// Cost: 30 s
TEST(RealProgramWheelScrollTest, wheelBurstsOverAListWithOpenEffectsAreasLeaveTheWindowAnsweringAndItsMemoryAlone) {
    lockSoundServer();
    ASSERT_TRUE(platform::PipeWireAudioSystem::connect()) << "no PipeWire server answers (scripts/test starts one)";
    const std::string program = std::string(TESSAPHONE_BINARY_DIR) + "/app/shell/tessaphone";
    ASSERT_TRUE(std::filesystem::exists(program)) << "build the program first: " << program;

    TempDir dir;
    writeSineWav(dir.file("tone.wav"), 440, 0.1, 180);
    const std::string script = "may_grow=" + std::to_string(kMayGrowKb) + "\n" + kWheelBurstsScript;
    const int status = runRealProgram(dir, script.c_str(), "wheel", 300, 13);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status << "\n" << readAll(dir.file("out"));
    EXPECT_EQ(WEXITSTATUS(status), 0) << readAll(dir.file("out")) << readAll(dir.file("program.log"));
}

}  // namespace
