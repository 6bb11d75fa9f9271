// Launch at login as an XDG autostart entry, in a temporary configuration home: the Exec line
// read back by a real desktop-entry reader (GLib's, through `gio launch`), the state read at
// start, switching off over a system entry, and a folder that cannot be written.

#include "platform/Log.h"

#include "control/support/MixerTestFixture.h"
#include "shell/AutostartEntry.h"
#include "shell/LaunchAtLogin.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tessaphone::app {
namespace {

using control::testing::runEventsUntil;

class AutostartEntryTest : public ::testing::Test {
protected:
    // The entry gets a user folder and two system folders in search order, all under the temporary
    // root, so the real autostart folders are never touched.
    AutostartEntryTest()
        : entry({root.path() + "/home/autostart", {root.path() + "/site/autostart", root.path() + "/vendor/autostart"}}) {}

    static void writeFile(const QString& path, const QByteArray& contents) {
        // Parent folders are made first. The file closes when it leaves scope, and a failed ASSERT
        // returns from this helper only.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }
    QString userEntry() const { return root.path() + "/home/autostart/" + AutostartEntry::fileName; }
    QString systemEntry(const char* folder) const {
        return root.path() + "/" + folder + "/autostart/" + AutostartEntry::fileName;
    }
    QByteArray userEntryText() const {
        QFile file(userEntry());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir root;
    AutostartEntry entry;
};

TEST_F(AutostartEntryTest, TheExecLineStartsTheProgramWhateverItsPathHolds) {
    // Names with characters special to the shell, to desktop-entry quoting and escaping, and to
    // field codes, plus non-ASCII text.
    const QString programs[] = {
        "plain/tessaphone",    "with space/tessaphone",
        "double\"quote",       "single'quote",
        "dollar$HOME",         "back`tick`",
        "back\\slash",         "percent%u",
        "semi;colon&amp|pipe", "tilde~hash#star*ask?(paren)<less>",
        "Müsik ♫/tessaphone",
    };
    for (const QString& name : programs) {
        const QString program = root.path() + "/programs/" + name;
        const QString output = root.path() + "/started";
        QFile::remove(output);
        // The script writes $0, the path it was started as, into the output file, so the test can
        // compare it with the intended program.
        writeFile(program, "#!/bin/sh\nprintf '%s' \"$0\" > '" + output.toUtf8() + "'\n");
        // Owner read, write and execute, so the script can be run.
        QFile(program).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // GLib looks for the program before it expands field codes, so it looks for "%%" where the
        // entry has one; the link lets it find that name, and the launch shows which one ran.
        if (name.contains('%')) QFile::link(program, QString(program).replace("%", "%%"));
        // enable returns nullopt on success and an error otherwise.
        ASSERT_EQ(entry.enable(program), std::nullopt) << name.toStdString();

        QProcess gio;
        // gio launch reads the entry with GLib's desktop-entry parser and runs its Exec line.
        gio.start("gio", {"launch", userEntry()});
        ASSERT_TRUE(gio.waitForFinished(int(control::testing::kExpectedWithin.count())));
        EXPECT_EQ(gio.exitCode(), 0) << name.toStdString() << ": " << gio.readAllStandardError().toStdString();
        QFile started(output);
        // The script may finish after gio exits, so the test waits for the output file to fill.
        EXPECT_TRUE(runEventsUntil([&] { return started.exists() && started.size() > 0; }))
            << name.toStdString() << " did not start; entry:\n"
            << userEntryText().toStdString();
        ASSERT_TRUE(started.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(started.readAll()), program) << userEntryText().toStdString();
    }
}

TEST_F(AutostartEntryTest, ExecValuesQuoteOnlyWhereNeeded) {
    // A plain path is written as it is; a space brings double quotes.
    EXPECT_EQ(AutostartEntry::execValue("/usr/bin/tessaphone"), "/usr/bin/tessaphone");
    EXPECT_EQ(AutostartEntry::execValue("/opt/My Apps/tessaphone"), "\"/opt/My Apps/tessaphone\"");
    // Inside quotes a dollar sign takes a backslash, and the entry's string escaping doubles it,
    // giving two backslashes in the file.
    EXPECT_EQ(AutostartEntry::execValue("/opt/$x/tessaphone"), "\"/opt/\\\\$x/tessaphone\"");
    // A backslash needs four: one escape for the Exec quoting, and the string escaping doubles
    // each of those two.
    EXPECT_EQ(AutostartEntry::execValue("/opt/a\\b"), "\"/opt/a\\\\\\\\b\"");
    // A percent sign is doubled so it is not taken as a field code, and needs no quotes.
    EXPECT_EQ(AutostartEntry::execValue("/opt/100%/tessaphone"), "/opt/100%%/tessaphone");
}

TEST_F(AutostartEntryTest, APathWithAControlCharacterIsRefusedAndNothingIsWritten) {
    // A newline would begin a new key line in the entry file; tab and bell are refused the same
    // way.
    for (const QString& path : {QString("/opt/a\nExec=/bin/evil"), QString("/opt/tab\there"), QString("/opt/bell\x07")}) {
        EXPECT_EQ(AutostartEntry::execValue(path), std::nullopt);
        EXPECT_NE(entry.enable(path), std::nullopt);
        EXPECT_FALSE(QFile::exists(userEntry()));
    }
}

TEST_F(AutostartEntryTest, TheStateAtStartIsTheEntryInEffect) {
    struct Case {
        const char* name;
        QByteArray user;    // empty: no user entry
        QByteArray site;    // empty: no system entry in the first system folder
        QByteArray vendor;  // … in the second
        bool enabled;
    };
    const QByteArray starts = "[Desktop Entry]\nType=Application\nExec=tessaphone\n";
    const QByteArray hidden = "[Desktop Entry]\nType=Application\nHidden=true\n";
    const QByteArray off = "[Desktop Entry]\nType=Application\nX-GNOME-Autostart-enabled=false\n";
    // Hidden counts only inside the Desktop Entry group, so this entry still starts the program.
    const QByteArray hiddenElsewhere = "[Desktop Entry]\nType=Application\n[Other]\nHidden=true\n";
    const Case cases[] = {
        {"none", {}, {}, {}, false},
        {"user entry", starts, {}, {}, true},
        {"user entry hidden", hidden, {}, {}, false},
        {"user entry switched off", off, {}, {}, false},
        {"Hidden in another group", hiddenElsewhere, {}, {}, true},
        {"system entry", {}, {}, starts, true},
        {"user Hidden over a system entry", hidden, starts, {}, false},
        {"first system folder wins", {}, off, starts, false},
    };
    for (const auto& c : cases) {
        // Removes the root itself too. writeFile recreates the folders each case needs.
        QDir(root.path()).removeRecursively();
        if (!c.user.isEmpty()) writeFile(userEntry(), c.user);
        if (!c.site.isEmpty()) writeFile(systemEntry("site"), c.site);
        if (!c.vendor.isEmpty()) writeFile(systemEntry("vendor"), c.vendor);
        // A user entry overrides any system entry, and among the system folders the first one with
        // an entry decides.
        EXPECT_EQ(entry.isEnabled(), c.enabled) << c.name;
    }
}

TEST_F(AutostartEntryTest, SwitchingOffRemovesTheUsersEntryOrHidesTheSystemOne) {
    ASSERT_EQ(entry.enable("/usr/bin/tessaphone"), std::nullopt);
    EXPECT_TRUE(entry.isEnabled());
    ASSERT_EQ(entry.disable(), std::nullopt);
    // Switching off a user-only entry deletes the file rather than hiding it.
    EXPECT_FALSE(QFile::exists(userEntry()));
    EXPECT_FALSE(entry.isEnabled());
    EXPECT_EQ(entry.disable(), std::nullopt) << "switching off twice is no error";

    writeFile(systemEntry("vendor"), "[Desktop Entry]\nType=Application\nExec=tessaphone\n");
    EXPECT_TRUE(entry.isEnabled());
    ASSERT_EQ(entry.disable(), std::nullopt);
    EXPECT_FALSE(entry.isEnabled());
    // With a system entry present, switching off writes a user entry marked Hidden that overrides
    // it.
    EXPECT_TRUE(userEntryText().contains("\nHidden=true\n"));
    // Enabling again replaces the hidden user entry with one that starts the program.
    ASSERT_EQ(entry.enable("/usr/bin/tessaphone"), std::nullopt);
    EXPECT_TRUE(entry.isEnabled());
}

TEST(AutostartFoldersTest, FoldersComeFromTheBaseDirectoryVariables) {
    qputenv("XDG_CONFIG_HOME", "/cfg/home");
    // Relative and empty entries are skipped; the rest keep their order, with autostart appended.
    qputenv("XDG_CONFIG_DIRS", "/etc/site:relative/ignored::/etc/xdg");
    auto folders = AutostartEntry::fromEnvironment();
    EXPECT_EQ(folders.user, "/cfg/home/autostart");
    EXPECT_EQ(folders.system, (QStringList{"/etc/site/autostart", "/etc/xdg/autostart"}));

    // A relative config home is ignored in favour of ~/.config, and an unset folder list falls
    // back to /etc/xdg.
    qputenv("XDG_CONFIG_HOME", "relative");
    qunsetenv("XDG_CONFIG_DIRS");
    folders = AutostartEntry::fromEnvironment();
    EXPECT_EQ(folders.user, QDir::homePath() + "/.config/autostart");
    EXPECT_EQ(folders.system, QStringList{"/etc/xdg/autostart"});
}

class LaunchAtLoginTest : public control::testing::MixerTest {
protected:
    QTemporaryDir root;
    // A user folder with no system folders, so the state depends on that folder alone.
    AutostartEntry::Folders folders{root.path() + "/autostart", {}};
    platform::ScopedLogCapture logs;
};

TEST_F(LaunchAtLoginTest, TheSwitchStartsFromTheRealStateAndFollowsIt) {
    // The entry exists before the model is made, so the switch must take its first value from
    // disk.
    ASSERT_EQ(AutostartEntry(folders).enable("/usr/bin/tessaphone"), std::nullopt);
    make();
    LaunchAtLogin launchAtLogin(*model, AutostartEntry(folders), "/usr/bin/tessaphone");
    EXPECT_TRUE(model->launchAtLogin());

    model->setLaunchAtLogin(false);
    // The switch is set on the model, and the handler is called directly with the same value.
    launchAtLogin.setLaunchAtLogin(false);
    EXPECT_FALSE(model->launchAtLogin());
    EXPECT_FALSE(AutostartEntry(folders).isEnabled());
    // Switching off successfully logs nothing at all.
    EXPECT_TRUE(logs.sink().records().empty());
}

TEST_F(LaunchAtLoginTest, AFolderThatCannotBeWrittenLogsOnceAndTheSwitchGoesBack) {
    // A file where the folder should be: nothing can be written there.
    QFile blocker(folders.user);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    make();
    LaunchAtLogin launchAtLogin(*model, AutostartEntry(folders), "/usr/bin/tessaphone");
    // With no entry the switch starts off.
    ASSERT_FALSE(model->launchAtLogin());

    model->setLaunchAtLogin(true);
    launchAtLogin.setLaunchAtLogin(true);
    // The write fails, so the model's switch goes back to off.
    EXPECT_FALSE(model->launchAtLogin());
    const auto records = logs.sink().records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].category, "appSetup");
    EXPECT_EQ(records[0].level, platform::LogLevel::error);
    // rfind at position 0 checks that the message begins with the prefix, and the size check makes
    // sure some error text follows it.
    EXPECT_EQ(records[0].message.rfind("Launch at login error: ", 0), 0u) << records[0].message;
    EXPECT_GT(records[0].message.size(), std::string("Launch at login error: ").size());
}

}  // namespace
}  // namespace tessaphone::app
