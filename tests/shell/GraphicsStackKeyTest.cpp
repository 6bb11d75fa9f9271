// The graphics stack's key, under which the renderer OpenGL gave is kept: it changes with what
// changes OpenGL's answer.
#include "shell/GraphicsStackKey.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using tessaphone::app::GraphicsStackKey;

// The folder of the OpenGL dispatch library this process has loaded, read apart from the code
// under test; empty when none is loaded.
std::string openGLFolder() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const auto at = line.find('/');
        if (at == std::string::npos || line.find("/libGLX.so.") == std::string::npos) continue;
        const std::string path = line.substr(at);
        return path.substr(0, path.rfind('/'));
    }
    return {};
}

TEST(GraphicsStackKeyTest, namesTheOpenGLLibrariesTheProgramWouldLoad) {
    const std::string folder = openGLFolder();
    if (folder.empty()) GTEST_SKIP() << "this test program has no OpenGL dispatch library loaded";
    EXPECT_NE(GraphicsStackKey::current().toStdString().find(folder + " "), std::string::npos)
        << GraphicsStackKey::current().toStdString();
}

TEST(GraphicsStackKeyTest, changesWithTheVariablesThatSteerOpenGL) {
    qunsetenv("LIBGL_ALWAYS_SOFTWARE");
    const QString plain = GraphicsStackKey::current();
    EXPECT_EQ(GraphicsStackKey::current(), plain) << "the same stack, the same key";
    qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
    EXPECT_NE(GraphicsStackKey::current(), plain);
    qunsetenv("LIBGL_ALWAYS_SOFTWARE");
}

}  // namespace
