// One Tessaphone per session: the bus name decides, a second start shows the first and ends
// before it touches the sound server; without a session bus the program runs on.

#include "platform/Log.h"

#include "control/support/QtTestApp.h"
#include "shell/SessionBusService.h"
#include "support/PrivateBus.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>

namespace tessaphone::app {
namespace {

using control::testing::runEventsUntil;

// A listening socket where a PipeWire client looks for its server; it tells whether anyone came.
class FakeSoundServerSocket {
public:
    explicit FakeSoundServerSocket(const QString& folder) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = (folder + QStringLiteral("/pipewire-0")).toLocal8Bit();
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.constData());
        ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd_, 8) == 0;
    }
    ~FakeSoundServerSocket() {
        if (fd_ >= 0) close(fd_);
    }
    bool ok() const { return ok_; }
    bool connectedTo() const {
        const int client = accept(fd_, nullptr, nullptr);
        if (client < 0) return false;
        close(client);
        return true;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        control::testing::qtTestApp();
        if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon could not be started";
    }
    void TearDown() override { QDBusConnection::disconnectFromBus(QStringLiteral("first")); }

    // Starts the program on the private bus, its sound server, settings and state all in `home`.
    void startSecond(QProcess& second) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const char* name : {"XDG_RUNTIME_DIR", "PIPEWIRE_RUNTIME_DIR", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "HOME"})
            environment.insert(QString::fromLatin1(name), home.path());
        environment.remove(QStringLiteral("PIPEWIRE_REMOTE"));
        environment.remove(QStringLiteral("TESSAPHONE_DEBUG"));
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(TESSAPHONE_EXECUTABLE), {});
    }

    testing::PrivateBus bus;
    platform::ScopedLogCapture logs;
    QTemporaryDir home;
    // Where the program would find its sound server: it must never come.
    FakeSoundServerSocket soundServer{home.path()};
};

// Cost: 10 s
TEST_F(SingleInstanceTest, ASecondStartShowsTheFirstAndEndsWithoutTouchingTheSoundServer) {
    SessionBusService first(bus.connect(QStringLiteral("first")));
    int activations = 0;
    QObject::connect(&first, &SessionBusService::activationRequested, [&] { ++activations; });
    ASSERT_EQ(first.start(), SessionBusService::Start::primary);
    ASSERT_TRUE(soundServer.ok());

    QProcess second;
    startSecond(second);
    ASSERT_TRUE(runEventsUntil([&] { return second.state() == QProcess::NotRunning; })) << "the second start did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(soundServer.connectedTo());
}

// The running one is stopped (its event loop does not turn while this test waits blocked): the
// second start gives up after its short wait, says why and fails, without touching the sound server.
TEST_F(SingleInstanceTest, ASecondStartGivesUpOnAFirstThatDoesNotAnswer) {
    SessionBusService first(bus.connect(QStringLiteral("first")));
    ASSERT_EQ(first.start(), SessionBusService::Start::primary);
    ASSERT_TRUE(soundServer.ok());

    QProcess second;
    QElapsedTimer waited;
    waited.start();
    startSecond(second);
    // Far below the bus's own 25 s default; blocked, so the first cannot answer.
    ASSERT_TRUE(second.waitForFinished(15000)) << "the second start waited for the stopped one";
    // It waited its two seconds for an answer rather than giving up at once. Qt's D-Bus keeps that
    // wait on a coarse timer, which may fire up to 5 % early.
    EXPECT_GE(waited.elapsed(), SessionBusService::activationTimeoutMs * 95 / 100);
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    // One plain line, nothing of the bus's own wording.
    EXPECT_EQ(second.readAllStandardError().trimmed(),
              "A running Tessaphone does not answer (it may be stopped or hung): not starting another");
    EXPECT_FALSE(soundServer.connectedTo());
}

TEST_F(SingleInstanceTest, WithoutASessionBusTheProgramGoesOnAndSaysSo) {
    SessionBusService alone(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none")));
    EXPECT_EQ(alone.start(), SessionBusService::Start::withoutBus);
    EXPECT_TRUE(logs.sink().contains("No session bus: shortcut actions are off and more than one Tessaphone may run"));
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

}  // namespace
}  // namespace tessaphone::app
