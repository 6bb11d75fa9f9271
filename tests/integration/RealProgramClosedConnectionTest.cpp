// The program (MixerProgram, as main() runs it) with an application saved as tapped at volume 0.5
// and auto-tap off, played by one process that closes its connection to the sound server between
// plays and runs on, as many players and games do when idle. Its tap rests through each pause,
// every later play is heard through it at the saved volume, and its saved record still says
// tapped. Once the process ends, its tap ends and its record no longer says tapped, as after any
// quit.
#include "settings/QSettingsKeyValueStore.h"
#include "platform/pipewire/PipeWireAudioSystem.h"
#include "shell/MixerProgram.h"
#include "support/AudioHarness.h"
#include "support/Listening.h"
#include "support/ProgramChild.h"
#include "support/RealProgramRun.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sys/wait.h>

namespace {

using namespace tessaphone;
using namespace tessaphone::testing;

// Child mode: TESSAPHONE_CLOSING_CLIENT_CHILD=1 runs the program as a user starts it, until SIGTERM.
class ClosingClientProgramChild : public ::testing::Environment {
public:
    void SetUp() override {
        if (std::getenv("TESSAPHONE_CLOSING_CLIENT_CHILD"))
            runProgramInChild([](app::MixerProgram& program) { program.start(); });
    }
};

[[maybe_unused]] const auto* const closingClientProgramChild =
    ::testing::AddGlobalTestEnvironment(new ClosingClientProgramChild);

// The pulse client's tone, -15.05 dBFS RMS, through a gain of 0.5.
const double kClosingClientTappedDb = 20 * std::log10(0.25 / std::sqrt(2.0)) - 6.02;

class RealProgramClosedConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        lockSoundServer();
        TESSAPHONE_NEED_SOUND_SERVER(platform::PipeWireAudioSystem::connect());
        std::filesystem::create_directories(dir.file("data/applications"));
        std::filesystem::create_directories(dir.file("config/quillmere"));
        std::ofstream(dir.file("data/applications/org.example.PulseApp.desktop"))
            << "[Desktop Entry]\nType=Application\nName=PulseApp\nExec=pulse-app\n";
        settings::QSettingsKeyValueStore(QString::fromStdString(settingsFile()))
            .setData(kAppSettings, R"({"org.example.PulseApp": {"volume": 0.5, "isMuted": false, "isTapped": true, )"
                                   R"("balance": 0, "limiterEnabled": false, "normalizationEnabled": false, )"
                                   R"("stereoWidth": 1, "crossfeedAmount": 0}})");
        // The PulseAudio client is this executable under the name its desktop entry gives.
        std::filesystem::create_symlink(selfExecutable(), dir.file("pulse-app"));
    }

    std::string settingsFile() const { return dir.file("config/quillmere/tessaphone.conf"); }

    // The program as a user starts it, its log to dir/program.log.
    std::unique_ptr<ChildProcess> startProgram() const {
        return std::make_unique<ChildProcess>(std::vector<std::string>{
            "sh", "-c", "exec env TESSAPHONE_CLOSING_CLIENT_CHILD=1 \"$@\" 2>\"$0\"", dir.file("program.log"),
            "XDG_CONFIG_HOME=" + dir.file("config"), "XDG_STATE_HOME=" + dir.file("state"),
            "XDG_DATA_HOME=" + dir.file("data"), selfExecutable()});
    }

    std::size_t logged(const std::string& text) const {
        const std::string log = readAll(dir.file("program.log"));
        std::size_t count = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
        return count;
    }

    bool savedAsTapped() const {
        auto blob = settings::QSettingsKeyValueStore(QString::fromStdString(settingsFile())).data(kAppSettings);
        if (!blob) return false;
        auto json = nlohmann::json::parse(*blob, nullptr, false);
        return json.is_object() && json.contains("org.example.PulseApp") &&
               json["org.example.PulseApp"].value("isTapped", false);
    }

    static constexpr const char* kAppSettings = "com.quillmere.tessaphone.appSettings";
    TempDir dir;
};

TEST_F(RealProgramClosedConnectionTest, aRunningApplicationKeepsItsTapAcrossClosedConnectionsUntilItEnds) {
    ChildProcess pulse({"env", "TESSAPHONE_PULSE_CLIENT=440", dir.file("pulse-app")});
    const std::string pid = std::to_string(pulse.pid());
    const std::string tapSink = "Tessaphone_" + pid;
    ASSERT_TRUE(waitUntil([&] { return linked("pulse-client", "fake_speaker"); }, kGraphSeconds));
    auto program = startProgram();
    ASSERT_TRUE(waitUntil([&] { return linked("pulse-client", tapSink); }, kGraphSeconds))
        << "restored at start\n"
        << readAll(dir.file("program.log"));
    EXPECT_TRUE(hearsLevel("fake_speaker", kClosingClientTappedDb, 0.5, dir.file("play0.wav")));

    const std::string resting = "Tap for PID " + pid + " rests";
    const std::string removed = "Removed tap for PID " + pid;
    for (std::size_t play = 1; play <= 3; ++play) {
        SCOPED_TRACE("play " + std::to_string(play));
        pulse.signal(SIGUSR1);  // closes its connection; the process runs on
        // A refresh has settled the process that left: its tap rests (or, were it taken for a
        // quit, would be removed).
        ASSERT_TRUE(waitUntil([&] { return logged(resting) >= play || logged(removed) > 0; }, kGraphSeconds))
            << "the program saw the process leave the server\n"
            << readAll(dir.file("program.log"));
        pulse.signal(SIGUSR1);  // connects again and plays
        ASSERT_TRUE(waitUntil([&] { return linked("pulse-client", tapSink); }, kGraphSeconds))
            << "the new stream goes into the tap\n"
            << readAll(dir.file("program.log"));
        EXPECT_TRUE(
            hearsLevel("fake_speaker", kClosingClientTappedDb, 0.5, dir.file("play" + std::to_string(play) + ".wav")))
            << "at the saved volume 0.5";
    }
    EXPECT_EQ(logged(removed), 0u) << readAll(dir.file("program.log"));
    EXPECT_TRUE(savedAsTapped());

    // The process ends: a quit.
    pulse.signal(SIGKILL);
    pulse.wait();
    EXPECT_TRUE(waitUntil([&] { return logged(removed) == 1; }, kGraphSeconds)) << readAll(dir.file("program.log"));
    EXPECT_TRUE(waitUntil([&] { return !savedAsTapped(); }, kGraphSeconds)) << "not tapped again by itself next time";

    program->signal(SIGTERM);
    const int status = program->wait(kGraphSeconds);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

}  // namespace
