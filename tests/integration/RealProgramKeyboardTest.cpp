// The built program on its own X display, used by keyboard alone: Shift+Tab from the start of the
// mixer window reaches its last control, Quit, which then looks focused (the screen under it
// changes), and Return on it ends the program with status 0.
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
sleep 2
eval "$(xdotool getwindowgeometry --shell "$window")"
# A digest of the 90 × 28 corner at the bottom right of the window: the footer's Quit link.
corner() {
  ffmpeg -loglevel error -f x11grab -video_size 90x28 -i "$DISPLAY+$((X + WIDTH - 90)),$((Y + HEIGHT - 28))" \
    -frames:v 1 -f rawvideo - | md5sum
}
xdotool windowfocus --sync "$window"
sleep 0.5
plain=$(corner)
xdotool key shift+Tab
sleep 1
[ "$(corner)" != "$plain" ] || exit 93
xdotool key Return
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && exit 94
wait "$pid"
)script";

TEST(RealProgramKeyboardTest, shiftTabMarksQuitAndReturnOnItEndsTheProgram) {
    lockSoundServer();
    ASSERT_TRUE(platform::PipeWireAudioSystem::connect()) << "no PipeWire server answers (scripts/test starts one)";
    const std::string program = std::string(TESSAPHONE_BINARY_DIR) + "/app/shell/tessaphone";
    ASSERT_TRUE(std::filesystem::exists(program)) << "build the program first: " << program;

    TempDir dir;
    writeSineWav(dir.file("tone.wav"), 440, 0.1, 60);
    const int status = runRealProgram(dir, kKeyboardQuitScript, "keys", 240);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << readAll(dir.file("program.log"));
}

}  // namespace
