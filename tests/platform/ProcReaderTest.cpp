/*
 * Tests ProcReader, which reads per-process facts such as short name, executable, parent, command
 * line, CPU times, thread count, memory, systemd application ids and whether a process runs. The
 * fixture fills a temporary folder with the files of process 1234 and points a reader at it, so
 * each test can add or overwrite files before asking; missing or malformed files must give an
 * empty result rather than a wrong one. The live tests read the real proc tree for this test
 * process and for a forked child.
 */
#include "platform/linux/ProcReader.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace tessaphone::platform;
using tessaphone::platform::testing::TemporaryFolder;

namespace {

// A stat line whose fields 14, 15, 20, 23 and 24 are utime 250, stime 130, 7 threads,
// 100 MiB virtual and 2560 resident pages; the name holds spaces and parentheses.
const char* kStat =
    "1234 (Web (Content) x) S 1000 1234 1234 0 -1 4194560 100 0 0 0 250 130 0 0 20 0 7 0 5000 104857600 2560 "
    "18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0\n";

class ProcReaderTest : public ::testing::Test {
protected:
    TemporaryFolder root;
    // The 100 and 4096 turn clock ticks and pages into the values the tests expect: 250 ticks
    // become 2,500,000,000 ns and 2560 pages 10,485,760 bytes.
    ProcReader proc{root.path().string(), 100, 4096};

    void SetUp() override {
        root.write("1234/stat", kStat);
        root.write("1234/comm", "Web Content\n");
        root.link("1234/exe", "/usr/lib/firefox/firefox");
        // The explicit length 52 is needed because the NUL separators would otherwise end the
        // string after the first argument; 25 + 13 + 14 bytes, each argument with its own trailing
        // NUL.
        root.write("1234/cmdline", std::string("/usr/lib/firefox/firefox\0-contentproc\0-isForBrowser\0", 52));
        root.write("1234/cgroup",
                   "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-firefox\\x2desr-4711.scope\n");
    }
};

}  // namespace

TEST_F(ProcReaderTest, ReadsTheFactsOfOneProcess) {
    EXPECT_EQ(proc.shortName(1234), "Web Content");
    EXPECT_EQ(proc.executablePath(1234), "/usr/lib/firefox/firefox");
    // 1000 can only come out if the fields are counted after the last closing parenthesis, since
    // the name itself holds a ')' and spaces.
    EXPECT_EQ(proc.parentPID(1234), 1000);
    EXPECT_EQ(proc.commandLine(1234),
              (std::vector<std::string>{"/usr/lib/firefox/firefox", "-contentproc", "-isForBrowser"}));
    auto info = proc.taskInfo(1234);
    ASSERT_TRUE(info);
    // utime 250 ticks at 100 per second is 2.5 s, and stime 130 ticks is 1.3 s.
    EXPECT_EQ(info->totalUserNanoseconds, 2'500'000'000u);
    EXPECT_EQ(info->totalSystemNanoseconds, 1'300'000'000u);
    EXPECT_EQ(info->threadCount, 7u);
    EXPECT_EQ(info->virtualBytes, 104857600u);
    EXPECT_EQ(info->residentBytes, 2560u * 4096u);
}

TEST_F(ProcReaderTest, ListsOnlyNumericEntries) {
    root.write("42/comm", "bash\n");
    root.write("self/comm", "x\n");
    root.write("sys/kernel", "");
    root.write("-5/comm", "x\n");
    root.write("cpuinfo", "");
    // Only names made entirely of digits count, so "self", "sys", "cpuinfo" and "-5" are skipped,
    // and the result is in ascending order.
    EXPECT_EQ(proc.pids(), (std::vector<ProcessID>{42, 1234}));
}

TEST_F(ProcReaderTest, MalformedOrMissingFactsGiveNothing) {
    struct Case {
        const char* stat;
        bool parent;
        bool task;
    };
    const Case cases[] = {
        {"", false, false},
        {"77 (no closing paren S 1 2 3", false, false},
        {"77 (short) S 1 2 3\n", true, false},
        {"77 (bad) S x 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23\n", false, true},
        {"77 (bad) S 1 2 3 4 5 6 7 8 9 10 ten 12 13 14 15 16 17 18 19 20 21 22 23\n", true, false},
    };
    for (const Case& c : cases) {
        root.write("77/stat", c.stat);
        EXPECT_EQ(proc.parentPID(77).has_value(), c.parent) << c.stat;
        EXPECT_EQ(proc.taskInfo(77).has_value(), c.task) << c.stat;
    }
    // A process with no directory, and the ids 0 and -1, give nothing instead of an error.
    EXPECT_FALSE(proc.shortName(999));
    EXPECT_FALSE(proc.executablePath(999));
    EXPECT_FALSE(proc.taskInfo(999));
    EXPECT_TRUE(proc.commandLine(999).empty());
    EXPECT_FALSE(proc.shortName(0));
    EXPECT_FALSE(proc.parentPID(-1));
    root.write("78/comm", "\n");
    EXPECT_FALSE(proc.shortName(78)) << "an empty name is no name";
}

TEST_F(ProcReaderTest, DropsTheDeletedMarkOfAReplacedExecutable) {
    root.link("55/exe", "/usr/bin/spotify (deleted)");
    // The " (deleted)" suffix on the link target is stripped, leaving the path the process was
    // started from.
    EXPECT_EQ(proc.executablePath(55), "/usr/bin/spotify");
}

TEST_F(ProcReaderTest, ApplicationIdsComeFromTheSystemdUnit) {
    struct Case {
        const char* cgroup;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"0::/user.slice/app.slice/app-gnome-firefox\\x2desr-4711.scope\n", {"firefox-esr", "gnome-firefox-esr"}},
        {"0::/user.slice/app.slice/app-flatpak-org.videolan.VLC-12345.scope\n",
         {"org.videolan.VLC", "flatpak-org.videolan.VLC"}},
        {"0::/user.slice/app.slice/app-org.gnome.Rhythmbox3@a1b2c3.service\n", {"org.gnome.Rhythmbox3"}},
        {"0::/user.slice/session-2.scope\n", {}},
        {"12:cpu:/\n0::/init.scope\n", {}},
        {"garbage without structure", {}},
    };
    for (const Case& c : cases) {
        root.write("66/cgroup", c.cgroup);
        EXPECT_EQ(proc.unitApplicationIDs(66), c.ids) << c.cgroup;
    }
}

TEST(ProcReaderLiveTest, ReadsThisProcess) {
    ProcReader proc;
    ProcessID self = getpid();
    EXPECT_EQ(proc.parentPID(self), getppid());
    auto info = proc.taskInfo(self);
    ASSERT_TRUE(info);
    EXPECT_GE(info->threadCount, 1u);
    EXPECT_GT(info->residentBytes, 0u);
    EXPECT_GE(info->virtualBytes, info->residentBytes);
    auto exe = proc.executablePath(self);
    ASSERT_TRUE(exe);
    // rfind with position 0 is a prefix test: the executable's file name must start with
    // "test_platform".
    EXPECT_EQ(std::filesystem::path(*exe).filename().string().rfind("test_platform", 0), 0u) << *exe;
}

TEST(ProcReaderLiveTest, AProcessRunsUntilItEndsNotUntilItIsCollected) {
    ProcReader proc;
    EXPECT_TRUE(proc.runs(getpid()));
    int ends[2];
    // The pipe keeps the child alive until the parent writes one byte, so the test controls when
    // it ends.
    ASSERT_EQ(pipe(ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char go;
        ssize_t got = read(ends[0], &go, 1);  // runs until told to end
        _exit(got == 1 ? 0 : 1);
    }
    // The parent closes its read end right away; only the write end is still needed.
    close(ends[0]);
    EXPECT_TRUE(proc.runs(child));
    ASSERT_EQ(write(ends[1], "x", 1), 1);
    close(ends[1]);
    // Ended but not collected yet: a zombie has ended.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls every 5 ms for up to 30 s, because the child ends asynchronously after the write.
    while (proc.runs(child) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(proc.runs(child));
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    // The stat file still exists for the zombie, so runs must look at the process state and not
    // only at whether the directory is there.
    EXPECT_TRUE(stat.good()) << "still listed until collected";
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(proc.runs(child));
    // After waitpid the child is gone from the proc tree, and pid 0 is never reported as running.
    EXPECT_FALSE(proc.runs(0));
}
