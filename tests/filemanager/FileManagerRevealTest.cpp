// "Show in Files" on a private session bus: a file manager that shows the file, one that answers
// with an error, none at all, and no bus.

#include "platform/Log.h"

#include "filemanager/FileManagerReveal.h"
#include "support/QtTestApp.h"
#include "support/ReportingProcess.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <optional>
#include <vector>

namespace tessaphone::filemanager {
namespace {

using namespace std::chrono_literals;
using control::testing::runEventsUntil;

// The service name and object path where the reveal looks for a file manager on the bus.
const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");

// Answers ShowItems with an empty reply, or with an error when `fails` is set.
class FakeFileManager final : public QDBusVirtualObject {
public:
    bool fails = false;
    std::vector<QStringList> shown;

    QString introspect(const QString&) const override { return {}; }
    // Any other member returns false and is left unhandled; only ShowItems is recorded and
    // answered.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("ShowItems")) return false;
        // Keeps the first argument, the list of URIs the caller asked to show.
        shown.push_back(message.arguments().value(0).toStringList());
        connection.send(fails ? message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                         QStringLiteral("cannot show that"))
                              : message.createReply());
        return true;
    }
};

class FileManagerRevealTest : public ::testing::Test {
protected:
    void SetUp() override {
        control::testing::qtTestApp();
        // The address comes from the line the daemon reports; an empty one means there is no
        // private bus, so the test is skipped rather than failed.
        if (address().isEmpty()) GTEST_SKIP() << "dbus-daemon could not be started";
    }
    // Qt reuses named connections by name, so both are dropped so that the next test connects
    // afresh to its own daemon.
    void TearDown() override {
        QDBusConnection::disconnectFromBus(QStringLiteral("reveal-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
    }

    QString address() const { return QString::fromStdString(daemon.line()); }
    QDBusConnection clientBus() { return QDBusConnection::connectToBus(address(), QStringLiteral("reveal-client")); }
    void startFileManager() {
        // A connection separate from the client's, so that the fake file manager is a different
        // peer on the bus from the caller.
        auto bus = QDBusConnection::connectToBus(address(), QStringLiteral("file-manager"));
        ASSERT_TRUE(bus.registerVirtualObject(kFileManagerPath, &fileManager));
        ASSERT_TRUE(bus.registerService(kFileManagerService));
    }
    // Stands in for opening the folder: it records the folder and reports success.
    FolderOpener opener() {
        return [this](const std::filesystem::path& folder) {
            opened.push_back(folder);
            return true;
        };
    }

    control::testing::ReportingProcess daemon{
        {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address={fd}"}, 10s};
    FakeFileManager fileManager;
    platform::ScopedLogCapture logs;
    std::vector<std::filesystem::path> opened;
    // The spaces and '#' in the path exercise how the file is encoded into a URI.
    const std::filesystem::path file = "/home/ann/Music/Tessaphone Recordings/Radio #1_2026.wav";
};

TEST_F(FileManagerRevealTest, AFileManagerThatShowsTheFileIsAllThatHappens) {
    startFileManager();
    EXPECT_TRUE(revealInFileManager(file, clientBus(), opener()));
    ASSERT_TRUE(runEventsUntil([&] { return !fileManager.shown.empty(); }));
    // After the call arrives, this window gives any unwanted fallback time to show up in `opened`.
    runEventsUntil([] { return false; }, 200ms);
    EXPECT_EQ(fileManager.shown,
              (std::vector<QStringList>{{"file:///home/ann/Music/Tessaphone%20Recordings/Radio%20%231_2026.wav"}}));
    EXPECT_TRUE(opened.empty());
}

TEST_F(FileManagerRevealTest, AnErrorFromTheFileManagerOpensTheFolderInstead) {
    fileManager.fails = true;
    startFileManager();
    // The reveal returns true at once; the fallback to the folder follows only when the error
    // reply arrives, hence the wait.
    EXPECT_TRUE(revealInFileManager(file, clientBus(), opener()));
    ASSERT_TRUE(runEventsUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(fileManager.shown.size(), 1u);
    EXPECT_EQ(opened, (std::vector<std::filesystem::path>{file.parent_path()}));
}

TEST_F(FileManagerRevealTest, WithoutAFileManagerTheFolderIsOpenedInstead) {
    // No service is registered, so the call fails on the bus and the folder is opened after that
    // asynchronous failure.
    EXPECT_TRUE(revealInFileManager(file, clientBus(), opener()));
    ASSERT_TRUE(runEventsUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, (std::vector<std::filesystem::path>{file.parent_path()}));
}

TEST_F(FileManagerRevealTest, WithoutASessionBusTheFolderIsOpenedAtOnce) {
    const auto noBus =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("reveal-client"));
    // A connection to a socket that does not exist is never connected, so the folder is opened at
    // once, without running the loop.
    EXPECT_TRUE(revealInFileManager(file, noBus, opener()));
    EXPECT_EQ(opened, (std::vector<std::filesystem::path>{file.parent_path()}));

    // When the opener fails too, the caller hears of it.
    EXPECT_FALSE(revealInFileManager(file, noBus, [](const std::filesystem::path&) { return false; }));
}

// A script placed first on PATH stands in for xdg-open and records how many arguments it got and
// what they were.
TEST(FolderDefaultHandlerTest, TheFolderReachesXdgOpenAsOneAbsoluteArgument) {
    namespace fs = std::filesystem;
    const fs::path bin = fs::temp_directory_path() / ("tessaphone-xdg-open-" + std::to_string(::getpid()));
    fs::create_directories(bin);
    const fs::path record = bin / "arguments";
    {
        std::ofstream script(bin / "xdg-open");
        // The script writes to a .part file and then renames it, so the record exists only once it
        // is complete and the polling below never reads half of it.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" << record.string() << ".part\"\nmv \"" << record.string()
               << ".part\" \"" << record.string() << "\"\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray(bin.c_str()) + ":" + path);

    // Spaces, a semicolon, command substitution, an ampersand and quotes would all split or change
    // the path if any shell parsed it.
    const fs::path folder = "/tmp/a folder; $(touch pwned) & 'quoted'";
    EXPECT_TRUE(openFolderWithDefaultHandler(folder));
    // Polls for up to 5 s (500 × 10 ms), since the handler may start after the call returns.
    for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(10ms);
    qputenv("PATH", path);
    std::ifstream in(record);
    std::string count, argument;
    std::getline(in, count);
    std::getline(in, argument);
    // A count of 1 shows the folder arrived as a single argument, not split.
    EXPECT_EQ(count, "1");
    EXPECT_EQ(argument, folder.string());
    fs::remove_all(bin);
}

}  // namespace
}  // namespace tessaphone::filemanager
