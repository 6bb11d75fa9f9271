// The built program on its own X display, used as a user renames a profile: right click on the
// profile's chip in the console, "Rename", a new name and Return. The profile takes the name and
// nothing else happens: it is not applied over the user's settings since it was saved (an
// equaliser on Rock and half the volume, where the profile holds them flat and at full volume).
// The speaker says so, as do the settings the program keeps and its log.
#include "support/AudioHarness.h"
#include "support/RealProgramRun.h"

#include "control/AppSettings.h"
#include "control/AudioProfile.h"
#include "platform/pipewire/PipeWireAudioSystem.h"
#include "settings/QSettingsKeyValueStore.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QUuid>

#include <algorithm>
#include <filesystem>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace tessaphone;
using namespace tessaphone::testing;

// Run by runRealProgram with one playing application. Puts the settings the test made in place,
// starts the program, opens the console by its hot key and renames the profile's chip by the
// pointer and the keyboard, each step once the console shows what the step before did, while the
// speaker is recorded from before the right click until two seconds after the new name is kept;
// then ends the program, which writes what it keeps. In the 960 × 640 console the chip "Evening"
// starts at (86, 59) and is 22 high; its menu opens at the pointer with "Rename" as its first
// entry, and the rename field widens the chip. Exits 90 when a window does not show.
constexpr const char* kRenameScript = R"script(
cp "$work/seed.conf" "$work/config/quillmere/tessaphone.conf"
"$work/bin/rename1" --playback "$work/tone.wav" >/dev/null 2>&1 &
"$program" >"$log" 2>&1 &
pid=$!
[ -n "$(find_window Tessaphone)" ] || exit 90
await_taps 1
xdotool key super+shift+c
console=$(find_window "Tessaphone Command Center")
[ -n "$console" ] || exit 90
eval "$(xdotool getwindowgeometry --shell "$console")"
# A digest of the W × H area at (x, y) of the console, and how many byte values it holds (a few
# where nothing is drawn but a plain fill).
area() { ffmpeg -loglevel error -f x11grab -video_size "$3x$4" -i "$DISPLAY+$((X + $1)),$((Y + $2))" -frames:v 1 -f rawvideo -; }
digest() { area "$@" | md5sum; }
values() { area "$@" | od -An -tu1 -v | tr -s ' ' '\n' | sort -u | wc -l; }
# The chip with its name; the lower part of its menu, where nothing else moves (the chip's hover
# and tooltip show above it, the meters left of it).
chip="86 59 80 22"
menu="110 120 150 40"
until [ "$(values $chip)" -gt 8 ]; do running || exit 91; sleep 0.2; done
record_speaker "$work/speaker.wav"
sleep 1
closed=$(digest $menu)
xdotool mousemove --window "$console" 106 70 click 3
until [ "$(digest $menu)" != "$closed" ]; do running || exit 91; sleep 0.2; done
xdotool mousemove --window "$console" 146 84 click 1
# The menu is gone once "Rename" has put the field in the chip and given it the keyboard.
until [ "$(digest $menu)" = "$closed" ]; do running || exit 91; sleep 0.2; done
xdotool key ctrl+a
xdotool type --delay 50 Night
xdotool key Return
until grep -q Night "$work/config/quillmere/tessaphone.conf"; do running || exit 91; sleep 0.2; done
# What a profile applied would have made of the sound by now.
sleep 2
stop_recording
kill "$pid"
wait "$pid"
)script";

constexpr const char* kAppSettingsKey = "com.quillmere.tessaphone.appSettings";
constexpr const char* kProfilesKey = "com.quillmere.tessaphone.audioProfiles";
constexpr const char* kApp = "org.example.rename1";

double medianOf(std::vector<double> levels) {
    std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
    return levels[levels.size() / 2];
}

control::AppSettings settingsWith(float volume, std::optional<dsp::EQPreset> eq) {
    return control::AppSettings{volume, false, std::nullopt, true, std::move(eq), 0, std::nullopt, false, false, 1, 0};
}

TEST(RealProgramProfileRenameTest, returnInTheRenameFieldRenamesTheProfileAndAppliesNothing) {
    lockSoundServer();
    TESSAPHONE_NEED_SOUND_SERVER(platform::PipeWireAudioSystem::connect());
    const std::string program = std::string(TESSAPHONE_BINARY_DIR) + "/app/shell/tessaphone";
    ASSERT_TRUE(std::filesystem::exists(program)) << "build the program first: " << program;

    TempDir dir;
    writeSineWav(dir.file("tone.wav"), 440, 0.1, 120);
    const control::AppSettings current = settingsWith(0.5f, dsp::EQPreset::rock());
    const control::AudioProfile profile{
        QUuid::createUuid(),
        "Evening",
        "moon",
        0,
        {{kApp, settingsWith(1.0f, std::nullopt)}},
        control::GlobalSettings{1.0f, false, engine::RecordingFormat::wav, engine::RecordingMode::processed}};
    {
        settings::QSettingsKeyValueStore seed(QString::fromStdString(dir.file("seed.conf")));
        ASSERT_TRUE(seed.setBool("com.quillmere.tessaphone.autoTapEnabled", true));
        ASSERT_TRUE(seed.setBool("com.quillmere.tessaphone.hasCompletedOnboarding", true));
        ASSERT_TRUE(seed.setData(kAppSettingsKey, nlohmann::json{{kApp, current}}.dump()));
        ASSERT_TRUE(seed.setData(kProfilesKey, nlohmann::json::array({profile}).dump()));
    }

    const int status = runRealProgram(dir, kRenameScript, "rename", 240, 1);
    const std::string log = readAll(dir.file("program.log"));
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status << "\n" << readAll(dir.file("out"));
    ASSERT_EQ(WEXITSTATUS(status), 0) << readAll(dir.file("out")) << log;

    settings::QSettingsKeyValueStore kept(QString::fromStdString(dir.file("config/quillmere/tessaphone.conf")));
    const auto profiles = nlohmann::json::parse(kept.data(kProfilesKey).value_or(""), nullptr, false);
    ASSERT_TRUE(profiles.is_array() && profiles.size() == 1) << profiles.dump();
    control::AudioProfile renamed = profiles[0].get<control::AudioProfile>();
    EXPECT_EQ(renamed.name, "Night") << "the rename reached the program";
    renamed.name = profile.name;
    EXPECT_EQ(renamed, profile) << "the profile kept all but its old name";

    const auto apps = nlohmann::json::parse(kept.data(kAppSettingsKey).value_or(""), nullptr, false);
    ASSERT_TRUE(apps.is_object() && apps.contains(kApp)) << apps.dump();
    EXPECT_EQ(apps[kApp].get<control::AppSettings>(), current) << "the user's settings stay: " << apps.dump();
    EXPECT_EQ(log.find("Profile applied"), std::string::npos) << log;

    // The tone is heard at the user's volume after the rename as before it: the profile's full
    // volume and flat equaliser would change it by several dB. Each side is the median of tenths
    // of a second, so that a tenth the recorder missed on a loaded machine does not count as a
    // change: the first 0.7 s of the take come before the right click, the last 1.5 s after the
    // new name was kept.
    const auto heard = windowLevelsDb(readWav(dir.file("speaker.wav")), 0.1, 0.3);
    ASSERT_GE(heard.size(), 40u) << "the recording spans the rename";
    const double before = medianOf({heard.begin(), heard.begin() + 7});
    const double after = medianOf({heard.end() - 15, heard.end()});
    EXPECT_GT(before, -40) << "the tone is heard";
    EXPECT_NEAR(after, before, 1.5) << "the level before the rename and after it, in dBFS";
}

}  // namespace
