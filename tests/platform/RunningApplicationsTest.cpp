/*
 * Tests RunningApplications, which joins processes read through ProcReader with desktop entries
 * from a DesktopEntryIndex and reports, in pid order, only processes an entry matches, with that
 * entry's name, id and icon. Helpers write fake proc files and desktop entries into one temporary
 * folder, and each test builds the reader, the index and the joiner over it; forPID also takes
 * candidate ids that win over the other ways of matching.
 */
#include "platform/linux/RunningApplications.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace tessaphone::platform;
using tessaphone::platform::testing::TemporaryFolder;

namespace {

class RunningApplicationsTest : public ::testing::Test {
protected:
    TemporaryFolder folder;

    // Writes the comm, cgroup and stat files a process needs; an empty `exe` leaves out the exe
    // link and cmdline, as for a kernel thread.
    void process(ProcessID pid, const std::string& comm, const std::string& exe, const std::string& cgroup = "0::/\n") {
        std::string dir = "proc/" + std::to_string(pid) + "/";
        folder.write(dir + "comm", comm + "\n");
        if (!exe.empty()) {
            folder.link(dir + "exe", exe);
            // The command line is NUL-terminated like the real file, here with the executable as
            // its only argument.
            folder.write(dir + "cmdline", exe + std::string(1, '\0'));
        }
        folder.write(dir + "cgroup", cgroup);
        // The stat line gives parent 1 and enough numeric fields for the task facts, with the comm
        // in parentheses as the kernel writes it.
        folder.write(dir + "stat", std::to_string(pid) + " (" + comm + ") S 1 0 0 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 1 1 1\n");
    }

    void applications(const std::string& id, const std::string& body) {
        // Every entry gets the [Desktop Entry] header and Type=Application, so the body only adds
        // the keys under test.
        folder.write("share/applications/" + id, "[Desktop Entry]\nType=Application\n" + body);
    }
};

}  // namespace

TEST_F(RunningApplicationsTest, ProcessesMatchedByAnEntryAreApplications) {
    applications("org.videolan.VLC.desktop", "Name=VLC media player\nIcon=vlc\nExec=/usr/bin/vlc --started-from-file %U\n");
    applications("org.gnome.Rhythmbox3.desktop", "Name=Rhythmbox\nIcon=org.gnome.Rhythmbox3\nExec=rhythmbox %U\n");
    applications("pipewire-agent.desktop", "Name=Audio agent\nExec=audioagent\nNoDisplay=true\n");
    applications("broken.desktop", "Icon=none\n");  // no Name: ignored

    process(100, "vlc", "/usr/bin/vlc");
    process(200, "rhythmbox", "/usr/bin/rhythmbox", "0::/user.slice/app.slice/app-gnome-org.gnome.Rhythmbox3-99.scope\n");
    process(300, "audioagent", "/usr/libexec/audioagent");
    process(400, "bash", "/usr/bin/bash");
    process(500, "kworker/0:1", "");  // a kernel thread: no executable

    ProcReader proc((folder.path() / "proc").string(), 100, 4096);
    DesktopEntryIndex entries({(folder.path() / "share").string()});
    RunningApplications running(proc, entries);

    auto apps = running.list();
    // Of the five processes, the first three are matched and come back in pid order; the shell has
    // no entry and the kernel thread has no executable.
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps[0].pid, 100);
    EXPECT_EQ(apps[0].localizedName, "VLC media player");
    EXPECT_EQ(apps[0].bundleIdentifier, "org.videolan.VLC");
    EXPECT_EQ(apps[0].iconName, "vlc");
    EXPECT_TRUE(apps[0].isRegular);
    // The executable path comes from the exe link, not from the entry's Exec line.
    EXPECT_EQ(apps[0].executablePath, "/usr/bin/vlc");
    EXPECT_EQ(apps[1].bundleIdentifier, "org.gnome.Rhythmbox3");
    EXPECT_TRUE(apps[1].isRegular);
    EXPECT_EQ(apps[2].pid, 300);
    EXPECT_FALSE(apps[2].isRegular) << "a NoDisplay entry makes a background application";

    EXPECT_FALSE(running.forPID(400));
    EXPECT_FALSE(running.forPID(500));
    EXPECT_FALSE(running.forPID(12345)) << "a process that is gone";
}

TEST_F(RunningApplicationsTest, IdsTheSoundServerKnowsComeFirst) {
    applications("com.example.Player.desktop", "Name=Player\nExec=player\n");
    applications("helper.desktop", "Name=Helper\nExec=helper\nNoDisplay=true\n");
    process(700, "helper", "/usr/bin/helper");
    ProcReader proc((folder.path() / "proc").string(), 100, 4096);
    DesktopEntryIndex entries({(folder.path() / "share").string()});
    RunningApplications running(proc, entries);

    // Without candidates, the process matches the entry named by its executable.
    EXPECT_EQ(running.forPID(700)->bundleIdentifier, "helper");
    // With a candidate id that has an entry, that entry is used instead, and because it lacks
    // NoDisplay the result is a regular application.
    auto app = running.forPID(700, {"com.example.Player"});
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundleIdentifier, "com.example.Player");
    EXPECT_TRUE(app->isRegular);
}
