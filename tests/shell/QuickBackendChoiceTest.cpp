// Which Qt Quick renderer the program asks for, from OpenGL's renderer and the environment.
#include "shell/QuickBackendChoice.h"

#include <gtest/gtest.h>

namespace {

using tessaphone::app::QuickBackendChoice;
using Backend = QuickBackendChoice::Backend;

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
