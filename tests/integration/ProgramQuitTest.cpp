// The program's own start and quit (MixerProgram, as main() runs it) on the real sound server:
// a click on Quit in the mixer window's footer and SIGTERM while a recording runs both end with
// exit status 0, a complete M4A file and the player's stream back on the speaker.
#include "platform/Log.h"

#include "engine/RecordedFileReader.h"
#include "engine/RecordingFormat.h"
#include "platform/pipewire/PipeWireAudioSystem.h"
#include "shell/MixerProgram.h"
#include "shell/PopoverHost.h"
#include "support/AudioHarness.h"
#include "support/ProgramChild.h"

#include <QApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <signal.h>
#include <sys/wait.h>
#include <thread>

namespace {

using namespace tessaphone;
using namespace tessaphone::testing;

constexpr double recordSeconds = 2.0;

std::int64_t steadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Presses and releases the left button over the Quit link of the mixer window's footer, through
// the window's own event handling. False when the link is not on the window.
bool clickQuit(app::MixerProgram& program) {
    QQuickWindow* window = program.shell().popover().window();
    auto* link = window ? window->findChild<QQuickItem*>(QStringLiteral("quitLink")) : nullptr;
    if (!link || !link->isVisible()) return false;
    const QPointF at = link->mapToScene(QPointF(link->width() / 2, link->height() / 2));
    if (!QRectF(0, 0, window->width(), window->height()).contains(at)) return false;
    for (const QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QMouseEvent event(type, at, window->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &event);
    }
    return true;
}

// Child mode: TESSAPHONE_PROGRAM_CHILD=<player pid>:<quit|term>:<folder>. Runs the program, taps
// the player once it is listed, records it as M4A into the folder, writes the file's path to
// <folder>/started, and then either clicks Quit in the mixer window after two seconds ("quit")
// or waits for SIGTERM ("term"). A Quit that cannot be clicked ends the child with status 8.
[[noreturn]] void runProgram(const std::string& request) {
    const auto first = request.find(':');
    const auto second = request.find(':', first + 1);
    const pid_t player = pid_t(std::atoi(request.substr(0, first).c_str()));
    const std::string mode = request.substr(first + 1, second - first - 1);
    const std::string folder = request.substr(second + 1);

    runProgramInChild([&](app::MixerProgram& program) {
        program.start();
        auto& mixer = program.mixer();
        mixer.setRecordingFormat(engine::RecordingFormat::m4a);
        mixer.setRecordingSaveDirectory(folder);
        // Once the first discovery lists the player (its desktop entry makes it an application),
        // tap it and record it, as a user would from the popover.
        auto* poll = new QTimer(&program.shell());
        QObject::connect(poll, &QTimer::timeout, [&mixer, &program, poll, player, folder, mode] {
            for (const auto& app : mixer.audioApps()) {
                if (app.pid != player) continue;
                poll->stop();
                mixer.toggleTap(app);
                const auto file = mixer.isTapped(player) ? mixer.startRecording(player) : std::nullopt;
                if (!file) return QCoreApplication::exit(7);
                std::ofstream(folder + "/started") << file->string();
                if (mode == "quit")
                    QTimer::singleShot(int(recordSeconds * 1000), [&program, folder] {
                        std::ofstream(folder + "/quitAt") << steadyNanoseconds();
                        if (!clickQuit(program)) QCoreApplication::exit(8);
                    });
            }
        });
        poll->start(20);
    });
}

// The child runs once main() has begun, not from a static initialiser: the QML modules register
// their resources in static initialisers of their own.
class ProgramChild : public ::testing::Environment {
public:
    void SetUp() override {
        if (const char* request = std::getenv("TESSAPHONE_PROGRAM_CHILD")) runProgram(request);
    }
};

[[maybe_unused]] const auto* const programChild = ::testing::AddGlobalTestEnvironment(new ProgramChild);

class ProgramQuitTest : public ::testing::Test {
protected:
    void SetUp() override {
        lockSoundServer();
        ASSERT_TRUE(platform::PipeWireAudioSystem::connect()) << "no PipeWire server answers (scripts/test starts one)";
        tone = dir.file("tone.wav");
        writeSineWav(tone, 440, 0.25, kToneSeconds);
        player = startPlayer(tone, "ToneApp");
        ASSERT_TRUE(waitUntil([&] { return linked("pw-play", "fake_speaker"); }, kGraphSeconds));
        tapSink = "Tessaphone_" + std::to_string(player->pid());
    }

    std::unique_ptr<ChildProcess> startProgram(const std::string& mode, const std::string& folder) {
        return std::make_unique<ChildProcess>(std::vector<std::string>{
            "env", "TESSAPHONE_PROGRAM_CHILD=" + std::to_string(player->pid()) + ":" + mode + ":" + folder,
            "XDG_CONFIG_HOME=" + folder + "/config", "XDG_STATE_HOME=" + folder + "/state",
            "XDG_DATA_HOME=" + folder + "/data", selfExecutable()});
    }

    static std::string startedFile(const std::string& folder) {
        std::ifstream in(folder + "/started");
        std::string path;
        std::getline(in, path);
        return path;
    }

    TempDir dir;
    std::string tone;
    std::string tapSink;
    std::unique_ptr<ChildProcess> player;
};

TEST_F(ProgramQuitTest, quitAndTerminateWhileRecordingFinishTheFileAndMoveTheStreamBack) {
    for (const std::string mode : {"quit", "term"}) {
        SCOPED_TRACE(mode);
        const std::string folder = dir.file(mode);
        std::filesystem::create_directories(folder + "/data/applications");
        std::ofstream(folder + "/data/applications/toneapp.desktop")
            << "[Desktop Entry]\nType=Application\nName=ToneApp\nExec=pw-play\n";
        auto program = startProgram(mode, folder);
        // As long as the program runs: on a loaded machine its start alone can take half a minute.
        waitUntil([&] { return !startedFile(folder).empty() || !program->running(); }, 4 * kGraphSeconds);
        ASSERT_FALSE(startedFile(folder).empty()) << "the program began recording";
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(waitUntil([&] { return linked("pw-play", tapSink); }, kGraphSeconds)) << "the player is tapped";
        if (mode == "term") {
            std::this_thread::sleep_until(started + std::chrono::duration<double>(recordSeconds));
            std::ofstream(folder + "/quitAt") << steadyNanoseconds();
            program->signal(SIGTERM);
        }
        const int status = program->wait(kGraphSeconds);
        std::int64_t quitAt = 0;
        std::ifstream(folder + "/quitAt") >> quitAt;
        if (quitAt > 0)
            std::cout << "the quit (" << mode << ") took " << double(steadyNanoseconds() - quitAt) / 1e9 << " s\n";
        const double ranFor = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);

        const auto audio = engine::recordtest::decodeWithFfmpeg(startedFile(folder));
        ASSERT_TRUE(audio.ok) << "the M4A decodes";
        const double seconds = double(audio.frames) / audio.sampleRate;
        EXPECT_GT(seconds, recordSeconds - 0.3) << "the recording holds all it heard";
        EXPECT_LT(seconds, ranFor + 0.3);

        EXPECT_TRUE(waitUntil([&] { return linked("pw-play", "fake_speaker"); }, kGraphSeconds)) << "the stream is back";
        EXPECT_FALSE(linked("pw-play", tapSink));
        EXPECT_TRUE(tapTargets().empty()) << "no target key left behind";
    }
}

}  // namespace
