// On a Wayland desktop the program runs as a Wayland client (and so reaches the desktop portal's
// hot keys): Qt's Wayland platform is installed beside the X11 one. With no compositor to talk to
// it cannot start here, but it finds the platform.
#include "control/support/QtTestApp.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tessaphone::app {
namespace {

TEST(WaylandPlatformTest, TheProgramFindsQtsWaylandPlatform) {
    control::testing::qtTestApp();
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("no-compositor"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TESSAPHONE_EXECUTABLE), {});
    ASSERT_TRUE(program.waitForFinished(30000)) << "the program ran on without a compositor";
    const QByteArray said = program.readAllStandardError();
    EXPECT_FALSE(said.contains("Could not find the Qt platform plugin")) << said.constData();
    EXPECT_TRUE(said.contains("\"wayland\"") && said.contains("even though it was found")) << said.constData();
}

}  // namespace
}  // namespace tessaphone::app
