// Updates through the distribution's packages: a fake PackageKit on a private system bus answers
// which package owns the program and whether an update is available.

#include "platform/Log.h"

#include "control/support/QtTestApp.h"
#include "shell/SoftwareUpdater.h"
#include "support/FakePackageKit.h"
#include "support/PrivateBus.h"

#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace tessaphone::app {
namespace {

using control::testing::runEventsUntil;
using testing::PackageKitScript;

// Passed to the updater as the program's path; the fake's SearchFiles arguments must carry it.
const QString kExecutable = QStringLiteral("/usr/bin/tessaphone");
// A PackageKit package ID of name;version;arch;data, installed for amd64.
const QString kInstalled = QStringLiteral("tessaphone;0.1.0-1;amd64;installed:debian-main");

class SoftwareUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        control::testing::qtTestApp();
        if (systemBus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon could not be started";
    }
    // The updater goes before the fake. Dropping the "updater" connection lets the next
    // makeUpdater connect afresh; this also holds when the cases loop calls TearDown by hand.
    void TearDown() override {
        updater.reset();
        fake.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("updater"));
    }

    void startPackageKit(PackageKitScript script) {
        fake = std::make_unique<testing::FakePackageKit>(systemBus.address(), std::move(script));
        ASSERT_TRUE(fake->begin()) << "the fake could not take PackageKit's name";
    }
    // Makes the updater and waits until PackageKit has said who owns the program.
    void makeUpdater() {
        // Both lambdas count emissions made off the main thread, and the tests expect
        // writesOffMain to stay 0.
        updater = std::make_unique<SoftwareUpdater>(systemBus.connect(QStringLiteral("updater")), kExecutable);
        QObject::connect(updater.get(), &SoftwareUpdater::canCheckForUpdatesChanged,
                         [this] { writesOffMain += QThread::currentThread() != qApp->thread(); });
        QObject::connect(updater.get(), &SoftwareUpdater::resultTextChanged,
                         [this] { writesOffMain += QThread::currentThread() != qApp->thread(); });
        // This is checked straight after construction, before any event has run, so no answer can
        // have arrived yet.
        EXPECT_FALSE(updater->canCheckForUpdates()) << "no check before PackageKit has answered";
        ASSERT_TRUE(runEventsUntil([&] { return answered(); }));
    }
    // Owner lookup has ended once either a check is possible or a reason why not has been set.
    bool answered() const { return updater->canCheckForUpdates() || !updater->unavailableReason().isEmpty(); }
    // Each check counts checkFinished on the current updater and waits for exactly one emission
    // before reading the result.
    QString check() {
        int finished = 0;
        QObject::connect(updater.get(), &SoftwareUpdater::checkFinished, [&] { ++finished; });
        updater->checkForUpdates();
        EXPECT_TRUE(runEventsUntil([&] { return finished == 1; }));
        return updater->resultText();
    }

    testing::PrivateBus systemBus;
    std::unique_ptr<testing::FakePackageKit> fake;
    std::unique_ptr<SoftwareUpdater> updater;
    int writesOffMain = 0;
};

// The empty script has no owners, so SearchFiles sends no Package signal.
TEST_F(SoftwareUpdaterTest, AProgramNoPackageOwnsWasBuiltFromSource) {
    startPackageKit({});
    makeUpdater();
    EXPECT_FALSE(updater->canCheckForUpdates());
    EXPECT_EQ(updater->unavailableReason(), "Built from source: update the source and build again");
    const QVariantList search = fake->searchArguments();
    ASSERT_EQ(search.size(), 2);
    EXPECT_EQ(search[0].toULongLong(), 4u) << "only installed packages are asked";
    EXPECT_EQ(search[1].toStringList(), QStringList{kExecutable});

    updater->checkForUpdates();
    // No condition is awaited; events run for 50 ms only so that any refresh started by mistake
    // would reach the fake.
    runEventsUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(fake->methodsCalled().contains("RefreshCache"));
}

// No fake is started, so nothing holds PackageKit's name on the private system bus.
TEST_F(SoftwareUpdaterTest, WithoutPackageKitNoCheckCanStart) {
    makeUpdater();
    EXPECT_FALSE(updater->canCheckForUpdates());
    EXPECT_EQ(updater->unavailableReason(), "No package service (PackageKit) found");
}

TEST_F(SoftwareUpdaterTest, TheCheckAnswersWithWhatPackageKitFound) {
    struct Case {
        const char* name;
        QStringList updates;
        std::optional<QString> refreshError;
        std::optional<QString> updatesError;
        QString text;
    };
    // In "up to date" the offered tessaphone is for i386, while the installed one is amd64, so it
    // does not count as an update. In "update available" the architecture matches and its version
    // 0.2.0-1 is quoted. Error text from either step is passed on after the prefix, with markup
    // left as it is.
    const Case cases[] = {
        {"up to date", {"libfoo;2.0;amd64;debian", "tessaphone;0.2.0-1;i386;debian"}, {}, {}, "Tessaphone is up to date."},
        {"update available",
         {"libfoo;2.0;amd64;debian", "tessaphone;0.2.0-1;amd64;debian-main"},
         {},
         {},
         "Tessaphone 0.2.0-1 is available. Install it with your system's software updater."},
        {"refresh fails",
         {},
         "Cannot download Release: no network",
         {},
         "Could not check for updates: Cannot download Release: no network"},
        {"listing fails", {}, {}, "Backend <b>busy</b>", "Could not check for updates: Backend <b>busy</b>"},
    };
    // Each case gets its own fake and updater. TearDown is called by hand at the end because the
    // fixture tears down only once.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PackageKitScript script;
        script.owners = {kInstalled};
        script.updates = c.updates;
        script.refreshError = c.refreshError;
        script.updatesError = c.updatesError;
        startPackageKit(script);
        makeUpdater();
        ASSERT_TRUE(updater->canCheckForUpdates());
        EXPECT_EQ(updater->unavailableReason(), QString());
        EXPECT_EQ(check(), c.text);
        EXPECT_TRUE(updater->canCheckForUpdates()) << "a second check can start";
        EXPECT_EQ(writesOffMain, 0);
        TearDown();
    }
}

TEST_F(SoftwareUpdaterTest, NoSecondCheckStartsWhileOneRuns) {
    PackageKitScript script;
    script.owners = {kInstalled};
    // holdRefresh keeps RefreshCache unfinished until releaseRefresh.
    script.holdRefresh = true;
    startPackageKit(script);
    makeUpdater();
    int finished = 0;
    QObject::connect(updater.get(), &SoftwareUpdater::checkFinished, [&] { ++finished; });
    updater->checkForUpdates();
    // The check becomes impossible as soon as one starts, before any event has run.
    EXPECT_FALSE(updater->canCheckForUpdates());
    // The second request is made only once RefreshCache has surely arrived, so it lands while a
    // check is in flight.
    ASSERT_TRUE(runEventsUntil([&] { return fake->methodsCalled().contains("RefreshCache"); }));
    updater->checkForUpdates();
    runEventsUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(updater->canCheckForUpdates());
    EXPECT_EQ(fake->methodsCalled().count("RefreshCache"), 1);

    fake->releaseRefresh();
    ASSERT_TRUE(runEventsUntil([&] { return finished == 1; }));
    EXPECT_TRUE(updater->canCheckForUpdates());
    // The script lists no updates, so the released check ends up to date.
    EXPECT_EQ(updater->resultText(), "Tessaphone is up to date.");
    EXPECT_EQ(writesOffMain, 0);
}

}  // namespace
}  // namespace tessaphone::app
