// The built program on its own X display (no window manager, no tray: the mixer is a plain
// window), driven as a user drives it: Console in the mixer window's footer, then the console's
// hot key, then About in the footer of the mixer window shown again. The footer and the hot key
// reach the same services: one console window all along, and the mixer window hidden after each
// footer link.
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

// Run by runRealProgram. After each step prints the visible console windows and the visible
// mixer windows; exits 90 when a window does not appear. The footer's links sit on its last line
// (y 506 in the 360 × 520 window, as for Quit): Console at x 113, About at x 170. A session bus
// of its own lets another start show the running program's mixer window again.
constexpr const char* kOneConsoleScript = R"script(
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS" 2>/dev/null &
until [ -S "$work/bus" ]; do sleep 0.1; done
"$program" >"$log" 2>&1 &
pid=$!
shown() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | wc -l; }
click_footer() {
  local window
  window=$(find_window Tessaphone)
  [ -n "$window" ] || exit 90
  sleep 1
  xdotool mousemove --window "$window" "$1" 506 click 1
}
# Once the window titled $1 shows, and a moment for a second one to follow.
counts_after() {
  [ -n "$(find_window "$1")" ] || exit 90
  sleep 2
  echo "$(shown 'Tessaphone Command Center') $(shown Tessaphone)"
}
click_footer 113
counts_after "Tessaphone Command Center"
xdotool key super+shift+c
counts_after "Tessaphone Command Center"
# Another start shows the running one's mixer window.
"$program" >/dev/null 2>&1
click_footer 170
counts_after "About Tessaphone"
kill "$pid"
wait "$pid"
)script";

// Cost: 18 s
TEST(RealProgramOneConsoleTest, theFooterAndTheHotKeyOpenOneConsoleAndTheLinksHideTheMixerWindow) {
    lockSoundServer();
    TESSAPHONE_NEED_SOUND_SERVER(platform::PipeWireAudioSystem::connect());
    const std::string program = std::string(TESSAPHONE_BINARY_DIR) + "/app/shell/tessaphone";
    ASSERT_TRUE(std::filesystem::exists(program)) << "build the program first: " << program;

    TempDir dir;
    const int status = runRealProgram(dir, kOneConsoleScript, "one", 240);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    ASSERT_EQ(WEXITSTATUS(status), 0) << readAll(dir.file("out")) << readAll(dir.file("program.log"));

    std::istringstream out(readAll(dir.file("out")));
    for (const char* step : {"footer Console", "hot key", "footer About"}) {
        int consoles = -1, mixers = -1;
        out >> consoles >> mixers;
        EXPECT_EQ(consoles, 1) << "console windows after " << step;
        EXPECT_EQ(mixers, 0) << "mixer windows shown after " << step;
    }
}

}  // namespace
