// The built program on its own X display, with no renderer named in the environment: it asks
// OpenGL in a child (under Xvfb a software rasteriser, or no OpenGL at all), so it draws with Qt
// Quick's software renderer; the child's answer is taken only for the first window, after the
// sound server is reached, and the rasteriser never enters the program. A second start on the
// same display takes the answer the first kept.
#include "support/AudioHarness.h"
#include "support/RealProgramRun.h"

#include "platform/pipewire/PipeWireAudioSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>

namespace {

using namespace tessaphone;
using namespace tessaphone::testing;

// Run by runRealProgram. Starts the program twice (the second start's log is $work/second.log);
// prints, for the first, whether a software rasteriser is mapped into the program and whether a
// probe child is left once the window shows; exits 90 when a window does not appear.
constexpr const char* kRendererChoiceScript = R"script(
env -u QT_QUICK_BACKEND -u QSG_RHI_BACKEND "$program" >"$log" 2>&1 &
pid=$!
[ -n "$(find_window Tessaphone)" ] || exit 90
if grep -Eq 'swrast|libLLVM|libgallium|_dri\.so' "/proc/$pid/maps"; then echo rasteriser-loaded; else echo no-rasteriser; fi
if pgrep -P "$pid" -f -- --probe-opengl-renderer >/dev/null; then echo probe-left; else echo no-probe-left; fi
kill "$pid"
wait "$pid"
env -u QT_QUICK_BACKEND -u QSG_RHI_BACKEND "$program" >"$work/second.log" 2>&1 &
pid=$!
[ -n "$(find_window Tessaphone)" ] || exit 90
kill "$pid"
wait "$pid"
)script";

TEST(RealProgramRendererChoiceTest, aSoftwareRasteriserIsFoundByTheChildAskedOnlyForTheFirstWindowAndKept) {
    lockSoundServer();
    TESSAPHONE_NEED_SOUND_SERVER(platform::PipeWireAudioSystem::connect());
    const std::string program = std::string(TESSAPHONE_BINARY_DIR) + "/app/shell/tessaphone";
    ASSERT_TRUE(std::filesystem::exists(program)) << "build the program first: " << program;

    TempDir dir;
    const int status = runRealProgram(dir, kRendererChoiceScript, "renderer", 120);
    const std::string log = readAll(dir.file("program.log"));
    ASSERT_TRUE(WIFEXITED(status)) << "wait status " << status;
    ASSERT_EQ(WEXITSTATUS(status), 0) << log;

    const auto connected = log.find("Connected to PipeWire");
    const auto chosen = log.find("OpenGL renders in software");
    ASSERT_NE(connected, std::string::npos) << log;
    ASSERT_NE(chosen, std::string::npos) << "the software renderer was not chosen:\n" << log;
    EXPECT_LT(connected, chosen) << "the sound server waited for the renderer's probe:\n" << log;
    EXPECT_EQ(readAll(dir.file("out")), "no-rasteriser\nno-probe-left\n");
    EXPECT_NE(log.find("OpenGL renders in software ("), std::string::npos);
    EXPECT_EQ(log.find("as found at an earlier start"), std::string::npos) << log;
    const std::string second = readAll(dir.file("second.log"));
    EXPECT_NE(second.find("OpenGL renders in software ("), std::string::npos) << second;
    EXPECT_NE(second.find(", as found at an earlier start)"), std::string::npos) << "the second start asked OpenGL again:\n"
                                                                                 << second;
}

}  // namespace
