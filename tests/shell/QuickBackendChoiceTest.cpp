// Which Qt Quick renderer the program asks for, from OpenGL's renderer and the environment, and
// how it gets OpenGL's answer from the probe child.
#include "shell/QuickBackendChoice.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace {

using tessaphone::app::QuickBackendChoice;
using Backend = QuickBackendChoice::Backend;

void application() {
    static int argc = 1;
    static char name[] = "tessaphone-shell-tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

// A choice whose probe child is the shell script `script` in place of this program, with an answer
// cache of its own.
struct ProbedChoice {
    // `keptRenderer`: the cache's answer, kept for `keptKey` (this graphics stack's by default).
    explicit ProbedChoice(const std::string& script, const QString& quickBackend = {},
                          const std::optional<QString>& keptRenderer = std::nullopt, const QString& keptKey = key)
        : cache(keep(dir, keptRenderer, keptKey)),
          choice(quickBackend, {}, {QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromStdString(script)}},
                 cache, [this] {
                     ++keyReads;
                     keyReader = std::this_thread::get_id();
                     return key;
                 }) {}

    static tessaphone::app::RendererCache keep(const QTemporaryDir& dir, const std::optional<QString>& renderer,
                                               const QString& keptKey) {
        tessaphone::app::RendererCache cache(dir.filePath(QStringLiteral("renderer.json")));
        if (renderer) cache.write(keptKey, *renderer);
        return cache;
    }

    static inline const QString key = QStringLiteral("Qt 6.4.2\nxcb\nThe X.Org Foundation 12101007");
    QTemporaryDir dir;
    tessaphone::app::RendererCache cache;
    // How often the choice read the graphics stack's key, and on which thread it last did.
    int keyReads = 0;
    std::thread::id keyReader;
    QuickBackendChoice choice;
};

struct Case {
    const char* renderer;
    const char* quickBackend;
    const char* rhiBackend;
    Backend expected;
};

TEST(QuickBackendChoiceTest, softwareOnlyWhereOpenGLRastersOnTheCpuAndTheUserChoseNothing) {
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "", "", Backend::software},
        {"softpipe", "", "", Backend::software},
        {"Mesa DRI Intel(R) UHD Graphics 620 (KBL GT2)", "", "", Backend::qtDefault},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", "", "", Backend::qtDefault},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", "", "", Backend::qtDefault},
        {"virgl (Intel(R) UHD Graphics 620)", "", "", Backend::qtDefault},
        // No OpenGL context at all: only the software renderer can draw.
        {"", "", "", Backend::software},
        // The user's choice wins either way: nothing is forced on top of it.
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "rhi", "", Backend::qtDefault},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", "", "opengl", Backend::qtDefault},
        {"", "software", "", Backend::qtDefault},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuickBackendChoice::choose(c.renderer, c.quickBackend, c.rhiBackend), c.expected)
            << "renderer \"" << c.renderer << "\", QT_QUICK_BACKEND \"" << c.quickBackend << "\", QSG_RHI_BACKEND \""
            << c.rhiBackend << "\"";
}

struct ProbeCase {
    const char* script;
    const char* quickBackend;
    Backend expected;
};

TEST(QuickBackendChoiceTest, theProbeChildsAnswerChoosesTheRendererAsItsTextWould) {
    application();
    const ProbeCase cases[] = {
        {"printf 'llvmpipe (LLVM 15.0.6, 256 bits)\\n'", "", Backend::software},
        {"printf 'Mesa Intel(R) UHD Graphics 620 (KBL GT2)'", "", Backend::qtDefault},
        // No context could be made: nothing printed.
        {":", "", Backend::software},
        // A probe that fails or crashes gave no answer: only the software renderer is sure to draw.
        {"printf 'Mesa Intel(R) UHD Graphics 620'; exit 3", "", Backend::software},
        {"printf 'Mesa Intel(R) UHD Graphics 620'; kill -SEGV $$", "", Backend::software},
        // The user's choice wins whatever OpenGL would say.
        {"printf 'llvmpipe (LLVM 15.0.6, 256 bits)'", "rhi", Backend::qtDefault},
    };
    for (const ProbeCase& c : cases)
        EXPECT_EQ(ProbedChoice(c.script, QString::fromUtf8(c.quickBackend)).choice.backend(), c.expected)
            << "probe \"" << c.script << "\", QT_QUICK_BACKEND \"" << c.quickBackend << "\"";
}

TEST(QuickBackendChoiceTest, theProbeAnswersWhileTheProgramGoesOnAndIsAskedOnlyForTheWindows) {
    application();
    QTemporaryDir dir;
    const std::string go = dir.filePath(QStringLiteral("go")).toStdString();
    // The child answers only once the program has gone on past the choice's start: a start that
    // waited for the answer would wait until the child is given up, and choose software.
    ProbedChoice probed("while [ ! -e '" + go + "' ]; do sleep 0.01; done; printf 'Mesa Intel(R) UHD Graphics 620'");
    std::ofstream{go};
    EXPECT_EQ(probed.choice.backend(), Backend::qtDefault);
}

TEST(QuickBackendChoiceTest, anAnswerTheEventLoopHasAlreadySeenEndIsRead) {
    application();
    ProbedChoice probed("printf 'Mesa Intel(R) UHD Graphics 620'");
    // The event loop runs while the program connects: it may see the child end before the
    // windows ask for the answer.
    QTest::qWait(1000);
    EXPECT_EQ(probed.choice.backend(), Backend::qtDefault);
}

TEST(QuickBackendChoiceTest, anAnswerIsKeptForTheNextStartOnTheSameGraphicsStack) {
    application();
    ProbedChoice first("printf 'llvmpipe (LLVM 15.0.6, 256 bits)'");
    EXPECT_EQ(first.choice.backend(), Backend::software);
    EXPECT_EQ(first.cache.read(ProbedChoice::key), QStringLiteral("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_EQ(first.cache.read(QStringLiteral("Qt 6.5.0\nxcb")), std::nullopt);

    // A failed probe is not kept: the next start asks again.
    ProbedChoice failed("printf 'llvmpipe'; exit 1");
    EXPECT_EQ(failed.choice.backend(), Backend::software);
    EXPECT_EQ(failed.cache.read(ProbedChoice::key), std::nullopt);
}

TEST(QuickBackendChoiceTest, aKeptAnswerStandsInForTheProbe) {
    application();
    // The probe would say otherwise: the kept answer is taken.
    ProbedChoice kept("printf 'Mesa Intel(R) UHD Graphics 620'", {}, QStringLiteral("llvmpipe (LLVM 15.0.6)"));
    EXPECT_EQ(kept.choice.backend(), Backend::software);
    ProbedChoice keptGpu("printf 'llvmpipe'", {}, QStringLiteral("AMD Radeon RX 6600 (navi23)"));
    EXPECT_EQ(keptGpu.choice.backend(), Backend::qtDefault);
}

TEST(QuickBackendChoiceTest, anAnswerKeptForAnotherGraphicsStackIsAskedAgainAndReplaced) {
    application();
    // Kept where OpenGL was a software rasteriser; this graphics stack has a GPU.
    ProbedChoice changed("printf 'Mesa Intel(R) UHD Graphics 620'", {}, QStringLiteral("llvmpipe (LLVM 15.0.6)"),
                         QStringLiteral("Qt 6.4.2\nxcb\nXvfb 12101007"));
    EXPECT_EQ(changed.choice.backend(), Backend::qtDefault);
    EXPECT_EQ(changed.cache.read(ProbedChoice::key), QStringLiteral("Mesa Intel(R) UHD Graphics 620"));
}

TEST(QuickBackendChoiceTest, theGraphicsStackIsReadOnceAndOnlyWhereTheProgramChooses) {
    application();
    ProbedChoice named("printf 'llvmpipe'", QStringLiteral("software"));
    EXPECT_EQ(named.choice.backend(), Backend::qtDefault);
    EXPECT_EQ(named.keyReads, 0) << "a renderer the user named needs no kept answer";
    ProbedChoice chosen("printf 'llvmpipe'");
    EXPECT_EQ(chosen.choice.backend(), Backend::software);
    EXPECT_EQ(chosen.keyReads, 1) << "one read serves the cache's read and its write";
    EXPECT_NE(chosen.keyReader, std::this_thread::get_id()) << "the start goes on while the key is read";
}

TEST(QuickBackendChoiceTest, softwareFramesArePacedToTheDisplaysRefreshRate) {
    // At least the display's rate (never slower than it), one frame per refresh.
    EXPECT_EQ(QuickBackendChoice::frameIntervalMs(60), 16);
    EXPECT_EQ(QuickBackendChoice::frameIntervalMs(59.94), 16);
    EXPECT_EQ(QuickBackendChoice::frameIntervalMs(144), 6);
    EXPECT_EQ(QuickBackendChoice::frameIntervalMs(30), 33);
    // A screen that reports no rate (or nonsense) counts as 60 Hz; a very fast one still waits 1 ms.
    EXPECT_EQ(QuickBackendChoice::frameIntervalMs(0), 16);
    EXPECT_EQ(QuickBackendChoice::frameIntervalMs(-1), 16);
    EXPECT_EQ(QuickBackendChoice::frameIntervalMs(5000), 1);
}

}  // namespace
