// The built program on its own X display with playing applications tapped: the console's content
// goes when the console closes, so that opening and closing it three times does not add up in the
// program's resident memory; and with sixteen taps, both windows opened and closed give back what
// they took.
#include "support/AudioHarness.h"
#include "support/RealProgramRun.h"

#include "platform/pipewire/PipeWireAudioSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <vector>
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

// What of both windows' memory may stay once they closed, in kB.
constexpr long kBothWindowsMayStayKb = 10 * 1024;

// Run by runRealProgram with applications named both1…4; twelve more (both5…16) are made as the
// harness makes its four. A session bus of its own lets the script show the mixer window again
// (as a second start of the program does). Prints the resident sizes in kB: 20 s after the mixer
// window shown at start closed, with both windows open, and once both closed, the first size within
// $may_stay kB of the first, or the size 20 s after the close (as long as the first: what is given
// back late counts too); exits as kWindowMemoryScript does, and 94 when the bus does not start.
constexpr const char* kBothWindowsScript = R"script(
for a in $(seq 5 16); do
  ln -s /usr/bin/pw-cat "$work/bin/both$a"
  printf '[Desktop Entry]\nType=Application\nName=both %s\nExec=both%s\nIcon=audio-x-generic\n' "$a" "$a" \
    >"$work/data/applications/org.example.both$a.desktop"
done
dbus-daemon --session --nofork --print-address=3 3>"$work/bus" &
bus=$!
until [ -s "$work/bus" ]; do kill -0 "$bus" 2>/dev/null || exit 94; sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
for a in $(seq 1 16); do "$work/bin/both$a" --playback "$work/tone.wav" >/dev/null 2>&1 & done
"$program" >"$log" 2>&1 &
pid=$!
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$pid/status"; }
[ -n "$(find_window Tessaphone)" ] || exit 90
await_taps 16
close Tessaphone
sleep 20
before=$(rss)
xdotool key super+shift+c
[ -n "$(find_window "Tessaphone Command Center")" ] || exit 90
gdbus call --session --dest com.quillmere.tessaphone --object-path /com/quillmere/tessaphone \
  --method org.freedesktop.Application.Activate "{}" >/dev/null
[ -n "$(find_window Tessaphone)" ] || exit 90
sleep 2
opened=$(rss)
close Tessaphone
close "Tessaphone Command Center"
deadline=$((SECONDS + 20))
while after=$(rss); [ $((after - before)) -gt "$may_stay" ] && [ $SECONDS -lt $deadline ]; do sleep 0.5; done
echo "$before $opened $after"
kill "$pid"
wait "$pid"
)script";

// Runs `script` by runRealProgram with applications named `name`1… and a tone of `toneSeconds` in
// tone.wav, and reads the resident sizes it prints; a step that fails fails the test.
void residentSizes(const std::string& script, const std::string& name, double toneSeconds, double seconds,
                   std::vector<long>& sizes) {
    lockSoundServer();
    ASSERT_TRUE(platform::PipeWireAudioSystem::connect()) << "no PipeWire server answers (scripts/test starts one)";
    const std::string program = std::string(TESSAPHONE_BINARY_DIR) + "/app/shell/tessaphone";
    const std::string closer = std::string(TESSAPHONE_BINARY_DIR) + "/tests/close_window";
    ASSERT_TRUE(std::filesystem::exists(program)) << "build the program first: " << program;
    ASSERT_TRUE(std::filesystem::exists(closer)) << "build close_window first: " << closer;

    TempDir dir;
    writeSineWav(dir.file("tone.wav"), 440, 0.1, toneSeconds);
    const int status = runRealProgram(dir, script.c_str(), name, seconds);
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    ASSERT_EQ(WEXITSTATUS(status), 0) << readAll(dir.file("program.log"));
    std::istringstream out(readAll(dir.file("out")));
    for (long size = 0; out >> size;) sizes.push_back(size);
    ASSERT_FALSE(sizes.empty()) << "the script printed no sizes";
    ASSERT_GT(sizes.front(), 0);
}

// Cost: 27 s
TEST(RealProgramWindowMemoryTest, openingTheConsoleAgainAndAgainDoesNotAddUp) {
    std::vector<long> sizes;
    residentSizes(kWindowMemoryScript, "tone", 60, 240, sizes);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(sizes.size(), 4u);
    const long before = sizes[0], opened = sizes[1], first = sizes[2], last = sizes[3];
    EXPECT_GT(opened, before) << "the console showed nothing";
    EXPECT_LE(last - first, 3 * 1024) << "kB before " << before << ", open " << opened << ", after the first closing "
                                      << first << ", after the third " << last;
}

// Cost: 39 s
TEST(RealProgramWindowMemoryTest, bothWindowsOpenedAndClosedWithSixteenTapsGiveBackWhatTheyTook) {
    std::vector<long> sizes;
    residentSizes("may_stay=" + std::to_string(kBothWindowsMayStayKb) + "\n" + kBothWindowsScript, "both", 120, 300, sizes);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(sizes.size(), 3u);
    const long before = sizes[0], opened = sizes[1], after = sizes[2];
    const std::string figures = "kB before " + std::to_string(before) + ", with both windows " + std::to_string(opened) +
                                ", after they closed " + std::to_string(after);
    std::cout << figures << '\n';
    // Windows that took less than what may stay would make the check below say nothing.
    EXPECT_GT(opened - before, kBothWindowsMayStayKb) << "the windows showed little: " << figures;
    EXPECT_LE(after - before, kBothWindowsMayStayKb) << figures;
}

}  // namespace
