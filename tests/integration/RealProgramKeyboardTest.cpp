// The built program on its own X display, used by keyboard alone: Shift+Tab from the start of the
// mixer window reaches its last control, Quit, which then looks focused (the screen under it
// changes), and Return on it ends the program with status 0. With thirteen applications and the
// list scrolled to its end, Tab from the master slider walks every row from the first, rows the
// list had not built included. With the last row's effects area open and the list at its top,
// Shift+Tab from Mute All shows that row's last control whole.
#include "support/AudioHarness.h"
#include "support/RealProgramRun.h"

#include "platform/pipewire/PipeWireAudioSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>

namespace {

using namespace tessaphone;
using namespace tessaphone::testing;

// Run by runRealProgram with one playing application. Exits 90 when the window does not show, 93
// when Shift+Tab changes nothing at the footer's right end (where Quit sits), 94 when the program
// outlives Return by 10 s; else with the program's status.
constexpr const char* kKeyboardQuitScript = R"script(
"$work/bin/keys1" --playback "$work/tone.wav" >/dev/null 2>&1 &
"$program" >"$log" 2>&1 &
pid=$!
window=$(find_window Tessaphone)
[ -n "$window" ] || exit 90
await_taps 1
eval "$(xdotool getwindowgeometry --shell "$window")"
# A digest of the 90 × 28 corner at the bottom right of the window: the footer's Quit link.
corner() {
  ffmpeg -loglevel error -f x11grab -video_size 90x28 -i "$DISPLAY+$((X + WIDTH - 90)),$((Y + HEIGHT - 28))" \
    -frames:v 1 -f rawvideo - | md5sum
}
xdotool windowfocus --sync "$window"
plain=$(settled corner)
xdotool key shift+Tab
until_changed corner "$plain" >/dev/null || exit 93
xdotool key Return
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && exit 94
wait "$pid"
)script";

// Run by runRealProgram with thirteen silent players (their rows then draw no moving meter), all
// tapped at start. By keys: Auto-tap off (Return on the first control), on to the master slider,
// then the list scrolled to its end by the wheel; then thirteen times Tab and Return: Tab goes to
// the next row's tap button and Return removes that row's tap (the row then holds that button
// alone). Each Return must remove the tap of the next player in the list's order. Exits 90 when
// the window does not show, 95 when the wheel did not move the list, 100 + n when the nth Return
// removed another player's tap.
constexpr const char* kTabWalkScript = R"script(
players=()
for n in $(seq -w 1 13); do
  "$work/bin/walk$n" --playback "$work/silence.wav" >/dev/null 2>&1 &
  players+=($!)
done
"$program" >"$log" 2>&1 &
pid=$!
window=$(find_window Tessaphone)
[ -n "$window" ] || exit 90
await_taps 13
eval "$(xdotool getwindowgeometry --shell "$window")"
# A digest of the list's middle part.
list() {
  ffmpeg -loglevel error -f x11grab -video_size 300x150 -i "$DISPLAY+$((X + 30)),$((Y + 200))" \
    -frames:v 1 -f rawvideo - | md5sum
}
taps() { pw-cli ls Node 2>/dev/null | grep -c 'node.name = "Tessaphone_'; }
xdotool windowfocus --sync "$window"
xdotool key Tab Return Tab Tab
before=$(settled list)
xdotool mousemove --window "$window" 180 260 click --repeat 150 --delay 5 5
until_changed list "$before" >/dev/null || exit 95
for n in $(seq 1 13); do
  xdotool key Tab Return
  until [ "$(taps)" -le $((13 - n)) ]; do running || exit 91; sleep 0.2; done
  if pw-cli ls Node 2>/dev/null | grep -q "node.name = \"Tessaphone_${players[$((n - 1))]}\""; then
    echo "Return $n removed another tap than walk $n's"
    exit $((100 + n))
  fi
  echo "walk $n untapped"
done
)script";

// Run by runRealProgram with thirteen silent players, all tapped at start. The last row's effects
// area is opened (the list wheeled to its end, a click on that row's EQ button), the list wheeled
// back to its top; then Shift+Tab five times from the window's start reaches Mute All, under the
// list, and once more the last control of the last row, its compressor preset button: the list
// must scroll that row, which it makes anew, so that the button shows whole. Tab and Shift+Tab
// again show the same button in the row the list now has: the list must look the same both times.
// Exits 90 when the window does not show, 95 when the click opened nothing or the list did not
// move to the row, 97 when Tab left the list as it was, 96 when the second showing differs from
// the first.
constexpr const char* kShiftTabIntoTheListScript = R"script(
for n in $(seq -w 1 13); do "$work/bin/back$n" --playback "$work/silence.wav" >/dev/null 2>&1 & done
"$program" >"$log" 2>&1 &
pid=$!
window=$(find_window Tessaphone)
[ -n "$window" ] || exit 90
await_taps 13
eval "$(xdotool getwindowgeometry --shell "$window")"
# A digest of the list, from under the master volume to the footer, without its scroll bar.
list() {
  ffmpeg -loglevel error -f x11grab -video_size 300x345 -i "$DISPLAY+$((X + 30)),$((Y + 100))" \
    -frames:v 1 -f rawvideo - | md5sum
}
xdotool mousemove --window "$window" 180 300 click --repeat 60 --delay 5 5
before=$(settled list)
# The last row's EQ button, with the list at its end.
xdotool mousemove --window "$window" 79 425 click 1
until_changed list "$before" >/dev/null || { echo "the last row's EQ button opened nothing"; exit 95; }
settled list >/dev/null
xdotool mousemove --window "$window" 180 300 click --repeat 80 --delay 5 4
top=$(settled list)
xdotool windowfocus --sync "$window"
xdotool key shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
sleep 0.5
xdotool key shift+Tab
until_changed list "$top" >/dev/null || { echo "Shift+Tab did not move the list"; exit 95; }
first=$(settled list)
# Tab takes the focus, and its ring, out of the list; Shift+Tab brings it back.
xdotool key Tab
until_changed list "$first" >/dev/null || { echo "Tab left the list as it was"; exit 97; }
xdotool key shift+Tab
until_shows list "$first" && [ "$(settled list)" = "$first" ] ||
  { echo "the list showed the button otherwise the second time"; exit 96; }
)script";

// What the players play: a 440 Hz tone in `file` of the test's folder.
struct PlayersTone {
    const char* file;
    double amplitude;
    double seconds;
};

// Runs `script` against the built program with `players` players named `name`NN playing `tone`;
// passes when the script exits 0 within `limit` seconds.
void expectScriptPasses(const char* script, const std::string& name, double limit, int players, PlayersTone tone) {
    lockSoundServer();
    ASSERT_TRUE(platform::PipeWireAudioSystem::connect()) << "no PipeWire server answers (scripts/test starts one)";
    const std::string program = std::string(TESSAPHONE_BINARY_DIR) + "/app/shell/tessaphone";
    ASSERT_TRUE(std::filesystem::exists(program)) << "build the program first: " << program;

    TempDir dir;
    writeSineWav(dir.file(tone.file), 440, tone.amplitude, tone.seconds);
    const int status = runRealProgram(dir, script, name, limit, players);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status << "\n" << readAll(dir.file("out"));
    EXPECT_EQ(WEXITSTATUS(status), 0) << readAll(dir.file("out")) << readAll(dir.file("program.log"));
}

TEST(RealProgramKeyboardTest, shiftTabIntoTheLastRowOfAListAtItsTopShowsItsLastControlWhole) {
    expectScriptPasses(kShiftTabIntoTheListScript, "back", 240, 13, {"silence.wav", 0, 120});
}

// Cost: 27 s
TEST(RealProgramKeyboardTest, tabFromTheMasterSliderWalksEveryRowOfAListScrolledToItsEnd) {
    expectScriptPasses(kTabWalkScript, "walk", 300, 13, {"silence.wav", 0, 120});
}

// Cost: 15 s
TEST(RealProgramKeyboardTest, shiftTabMarksQuitAndReturnOnItEndsTheProgram) {
    expectScriptPasses(kKeyboardQuitScript, "keys", 240, 4, {"tone.wav", 0.1, 60});
}

}  // namespace
