// The built program on its own X display with four playing applications tapped: the console's
// content goes when the console closes, so that opening and closing it three times does not add
// up in the program's resident memory.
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

// Run by runRealProgram with applications named tone1…4; the folder also holds tone.wav. Prints the
// resident sizes in kB: before the first opening, with the console open, after the first and
// after the last closing; exits 90 when a window does not appear, 91 when the taps do not, 92 when
// a window does not close.
constexpr const char* kWindowMemoryScript = R"script(
for a in 1 2 3 4; do "$work/bin/tone$a" --playback "$work/tone.wav" >/dev/null 2>&1 & done
"$program" >"$log" 2>&1 &
pid=$!
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$pid/status"; }
[ -n "$(find_window Tessaphone)" ] || exit 90
await_taps 4
sleep 2
close Tessaphone
sleep 2
before=$(rss)
for i in 1 2 3; do
  xdotool key super+shift+c
  [ -n "$(find_window "Tessaphone Command Center")" ] || exit 90
  sleep 2
  opened=$(rss)
  close "Tessaphone Command Center"
  sleep 2
  [ "$i" = 1 ] && first=$(rss)
done
echo "$before $opened $first $(rss)"
kill "$pid"
wait "$pid"
)script";

TEST(RealProgramWindowMemoryTest, openingTheConsoleAgainAndAgainDoesNotAddUp) {
    lockSoundServer();
    ASSERT_TRUE(platform::PipeWireAudioSystem::connect()) << "no PipeWire server answers (scripts/test starts one)";
    const std::string program = std::string(TESSAPHONE_BINARY_DIR) + "/app/shell/tessaphone";
    const std::string closer = std::string(TESSAPHONE_BINARY_DIR) + "/tests/close_window";
    ASSERT_TRUE(std::filesystem::exists(program)) << "build the program first: " << program;
    ASSERT_TRUE(std::filesystem::exists(closer)) << "build close_window first: " << closer;

    TempDir dir;
    writeSineWav(dir.file("tone.wav"), 440, 0.1, 60);
    const int status = runRealProgram(dir, kWindowMemoryScript, "tone", 240);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    ASSERT_EQ(WEXITSTATUS(status), 0) << readAll(dir.file("program.log"));

    long before = 0, opened = 0, first = 0, last = 0;
    std::istringstream(readAll(dir.file("out"))) >> before >> opened >> first >> last;
    ASSERT_GT(before, 0) << readAll(dir.file("out"));
    EXPECT_GT(opened, before) << "the console showed nothing";
    EXPECT_LE(last - first, 3 * 1024) << "kB before " << before << ", open " << opened << ", after the first closing "
                                      << first << ", after the third " << last;
}

}  // namespace
