// The built program on its own X display and session bus, read and used by a screen reader over
// AT-SPI (the accessibility bus the desktop starts for it): both windows' trees, the reader's
// actions on each kind of control with their effect on the speaker and the saved settings, the
// reading order after the list is scrolled, and a desktop name that holds a right-to-left
// override isolated in the names and in the shortcut action's answer. The reader is
// tests/integration/screen-reader.py (pyatspi).
#include "support/AudioHarness.h"
#include "support/RealProgramRun.h"

#include "platform/pipewire/PipeWireAudioSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>

namespace {

using namespace tessaphone;
using namespace tessaphone::testing;

// Run by runRealProgram with nine applications, the ninth named "\u202Eevil.exe RTL" on the
// desktop. Exits 90 when the window does not show, 91 when the taps do not come, 97 when the
// reader finds a fault (it prints what).
constexpr const char* kScreenReaderScript = R"script(
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS" 2>/dev/null &
until [ -S "$work/bus" ]; do sleep 0.1; done
printf '[Desktop Entry]\nType=Application\nName=\342\200\256evil.exe RTL\nExec=reader9\n' \
  >"$work/data/applications/org.example.reader9.desktop"
for n in $(seq 1 9); do "$work/bin/reader$n" --playback "$work/tone.wav" >/dev/null 2>&1 & done
"$program" >"$log" 2>&1 &
pid=$!
[ -n "$(find_window Tessaphone)" ] || exit 90
await_taps 9
/usr/bin/python3 "$reader" "$work" || exit 97
)script";

TEST(RealProgramAccessibilityTest, aScreenReaderReadsAndUsesBothWindows) {
    lockSoundServer();
    TESSAPHONE_NEED_SOUND_SERVER(platform::PipeWireAudioSystem::connect());
    const std::string program = std::string(TESSAPHONE_BINARY_DIR) + "/app/shell/tessaphone";
    ASSERT_TRUE(std::filesystem::exists(program)) << "build the program first: " << program;

    SpeakerVolumeKept speakerKept;
    TempDir dir;
    writeSineWav(dir.file("tone.wav"), 440, 0.05, 240);
    const std::string script =
        std::string("reader=" TESSAPHONE_SOURCE_DIR "/tests/integration/screen-reader.py\n") + kScreenReaderScript;
    const int status = runRealProgram(dir, script.c_str(), "reader", 400, 9);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status << "\n" << readAll(dir.file("out"));
    EXPECT_EQ(WEXITSTATUS(status), 0) << readAll(dir.file("out")) << readAll(dir.file("program.log"));
}

}  // namespace
