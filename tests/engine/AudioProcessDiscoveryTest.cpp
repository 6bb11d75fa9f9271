/*
 * Tests how AudioProcessDiscovery turns the audio system's process objects into a list of
 * applications. Each test builds a DiscoveryScene under a fresh temporary folder: a fake /proc
 * tree, an applications folder of desktop entries, and process objects on a SimulatedAudioSystem.
 * Discovery then runs over them. The tests cover folding helpers into an application by parent
 * chain or by name, merging, exclusions, sorting, icons, naming processes with no application, and
 * failing audio-system calls.
 */
#include "engine/AudioProcessDiscovery.h"
#include "platform/VirtualExecutor.h"
#include "platform/sim/SimulatedAudioSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

using namespace tessaphone::engine;
using namespace tessaphone::platform;
namespace fs = std::filesystem;

namespace {

// Passed to discovery as its own process ID; the exclusion test expects a process with this ID to
// be left out.
constexpr ProcessID kOwnPID = 999;

// A /proc tree and an XDG applications folder in a temporary folder, plus the simulated audio
// system's process objects: one scene per test.
class DiscoveryScene {
public:
    // A random number in the folder name keeps scenes apart, and the destructor removes the whole
    // tree.
    DiscoveryScene()
        : root_(fs::temp_directory_path() / ("tessaphone-discovery-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(root_ / "proc");
        fs::create_directories(root_ / "data/applications");
    }
    ~DiscoveryScene() { fs::remove_all(root_); }

    // A running process; `exe` empty leaves the exe link out.
    void process(ProcessID pid, const std::string& comm, const std::string& exe, ProcessID parent = 1) {
        const fs::path dir = root_ / "proc" / std::to_string(pid);
        fs::create_directories(dir);
        write(dir / "comm", comm + "\n");
        // The parent ID goes into stat after the state letter. A process given no parent gets 1,
        // so its chain ends at once.
        write(dir / "stat", std::to_string(pid) + " (" + comm + ") S " + std::to_string(parent) +
                                " 1 1 0 -1 0 0 0 0 0 10 5 0 0 20 0 1 0 100 1000 10 0 0 0 0 0 0 0 0 0 0 0 0 17 0 0 0\n");
        if (!exe.empty()) {
            // The link target need not exist. cmdline holds the path as one NUL-terminated
            // argument.
            fs::create_symlink(exe, dir / "exe");
            write(dir / "cmdline", exe + std::string(1, '\0'));
        }
    }

    // An installed application whose entry runs `binary`.
    void desktopEntry(const std::string& id, const std::string& name, const std::string& binary, const std::string& icon,
                      bool noDisplay = false) {
        // Exec carries the binary followed by a %U field code; NoDisplay=true is written only on
        // request.
        write(root_ / "data/applications" / (id + ".desktop"), "[Desktop Entry]\nType=Application\nName=" + name +
                                                                   "\nExec=" + binary + " %U\nIcon=" + icon +
                                                                   (noDisplay ? "\nNoDisplay=true\n" : "\n"));
    }

    // A process object of the audio system for `pid`.
    AudioObjectID audio(ProcessID pid, bool playing) { return system.addProcess(pid, playing); }

    // Builds a new discovery on each call, reading the scene's folders and treating kOwnPID as
    // itself.
    AudioProcessDiscovery discovery() {
        return AudioProcessDiscovery(system, ProcReader((root_ / "proc").string(), 100, 4096),
                                     DesktopEntryIndex({(root_ / "data").string()}), kOwnPID);
    }

    // Declared before system, which is constructed with it, so the executor exists first.
    VirtualExecutor executor;
    SimulatedAudioSystem system{executor};

private:
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    fs::path root_;
};

// A comparable, printable copy of an AudioApp's fields, so EXPECT_EQ can compare whole lists and
// show them on failure.
struct Listed {
    std::string name;
    ProcessID pid;
    bool playing;
    std::optional<std::string> bundle;
    std::optional<std::string> icon;
    friend bool operator==(const Listed&, const Listed&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Listed& l) {
        return out << l.name << " pid " << l.pid << (l.playing ? " playing" : " silent") << " bundle "
                   << l.bundle.value_or("-") << " icon " << l.icon.value_or("-");
    }
};

std::vector<Listed> listed(const std::vector<AudioApp>& apps) {
    std::vector<Listed> result;
    for (const auto& app : apps) result.push_back({app.name, app.pid, app.isPlaying, app.bundleIdentifier, app.icon});
    return result;
}

}  // namespace

// The audio comes from 102, whose chain runs 102 → 101 → 100. 100's comm matches the entry's Exec
// binary, so the listing is named Firefox but keeps the helper's ID.
TEST(AudioProcessDiscovery, FoldsAHelperIntoItsApplicationThroughTheParentChain) {
    DiscoveryScene scene;
    scene.desktopEntry("org.mozilla.firefox", "Firefox", "firefox", "firefox-icon");
    scene.process(100, "firefox", "/usr/lib/firefox/firefox");
    scene.process(101, "Firefox GPU Process", "/usr/lib/firefox/gpu", 100);
    scene.process(102, "Firefox Helper (Renderer)", "/usr/lib/firefox/renderer", 101);
    scene.audio(102, true);

    auto apps = scene.discovery().discoverAudioApps();
    ASSERT_TRUE(apps);
    EXPECT_EQ(listed(*apps), (std::vector<Listed>{{"Firefox", 102, true, "org.mozilla.firefox", "firefox-icon"}}));
}

// 201's chain ends at init without a match, yet its name begins with the Spotify entry's name. 202
// matches no entry and is left out.
TEST(AudioProcessDiscovery, FoldsAHelperByNameWhenTheChainFindsNothingAndDropsAnUnmatchedOne) {
    DiscoveryScene scene;
    scene.desktopEntry("com.spotify.Client", "Spotify", "spotify", "spotify-client");
    scene.process(200, "spotify", "/opt/spotify/spotify");        // the application, not using audio
    scene.process(201, "Spotify Helper", "/opt/spotify/helper");  // parent is init: chain ends at once
    scene.process(202, "Mystery Helper", "/opt/mystery/helper");
    scene.audio(201, true);
    scene.audio(202, true);

    auto apps = scene.discovery().discoverAudioApps();
    ASSERT_TRUE(apps);
    EXPECT_EQ(listed(*apps), (std::vector<Listed>{{"Spotify", 201, true, "com.spotify.Client", "spotify-client"}}));
}

// ÉCOLE Helper must match the entry named école, so case is ignored beyond ASCII.
TEST(AudioProcessDiscovery, MatchesAHelperByNameInAnyCaseOfAnyScript) {
    DiscoveryScene scene;
    scene.desktopEntry("org.example.ecole", "école", "ecole", "ecole-icon");
    scene.process(300, "ecole", "/opt/ecole/ecole");
    scene.process(301, "ÉCOLE Helper", "/opt/ecole/helper");  // parent is init: matched by name
    scene.audio(301, true);

    auto apps = scene.discovery().discoverAudioApps();
    ASSERT_TRUE(apps);
    EXPECT_EQ(listed(*apps), (std::vector<Listed>{{"école", 301, true, "org.example.ecole", "ecole-icon"}}));
}

// The entry is written after the discovery was built, so the second pass must read the
// applications folder again.
TEST(AudioProcessDiscovery, AnApplicationInstalledWhileTheMixerRunsCountsFromTheNextPass) {
    DiscoveryScene scene;
    scene.process(400, "tuner", "/opt/tuner/tuner");
    scene.audio(400, true);
    auto discovery = scene.discovery();
    auto before = discovery.discoverAudioApps();
    ASSERT_TRUE(before);
    EXPECT_TRUE(before->empty());

    scene.desktopEntry("org.example.Tuner", "Tuner", "tuner", "tuner-icon");
    auto after = discovery.discoverAudioApps();
    ASSERT_TRUE(after);
    EXPECT_EQ(listed(*after), (std::vector<Listed>{{"Tuner", 400, true, "org.example.Tuner", "tuner-icon"}}));
}

TEST(AudioProcessDiscovery, MergesProcessesOfOneApplicationPreferringAPlayingOne) {
    struct Case {
        bool firstPlaying, secondPlaying;
        ProcessID expectedPID;
        bool expectedPlaying;
    };
    // Two processes of one binary merge into one entry. A playing one's ID wins; when both play or
    // both are silent, the first, 300, is kept.
    for (const Case& c : {Case{false, true, 301, true}, Case{true, false, 300, true}, Case{true, true, 300, true},
                          Case{false, false, 300, false}}) {
        DiscoveryScene scene;
        scene.desktopEntry("org.videolan.VLC", "VLC media player", "vlc", "vlc");
        scene.process(300, "vlc", "/usr/bin/vlc");
        scene.process(301, "vlc", "/usr/bin/vlc");
        scene.audio(300, c.firstPlaying);
        scene.audio(301, c.secondPlaying);
        auto apps = scene.discovery().discoverAudioApps();
        ASSERT_TRUE(apps);
        EXPECT_EQ(listed(*apps),
                  (std::vector<Listed>{{"VLC media player", c.expectedPID, c.expectedPlaying, "org.videolan.VLC", "vlc"}}))
            << c.firstPlaying << c.secondPlaying;
    }
}

// Every process plays audio, yet the list must be empty. This covers the Finder and
// com.apple.Music entries, the NoDisplay agent, coreaudiod with no entry, and tessaphone under
// another ID and under kOwnPID.
TEST(AudioProcessDiscovery, LeavesOutExcludedNamesBackgroundAgentsUnknownProcessesAndItself) {
    DiscoveryScene scene;
    scene.desktopEntry("finder", "Finder", "finder", "finder");
    scene.desktopEntry("apple", "com.apple.Music", "music", "music");
    scene.desktopEntry("agent", "Sync Agent", "syncagent", "sync", /*noDisplay=*/true);
    scene.desktopEntry("tessaphone", "Tessaphone", "tessaphone", "tessaphone");
    scene.process(400, "finder", "/usr/bin/finder");
    scene.process(401, "music", "/usr/bin/music");
    scene.process(402, "syncagent", "/usr/bin/syncagent");
    scene.process(403, "coreaudiod", "/usr/sbin/coreaudiod");
    scene.process(404, "tessaphone", "/usr/bin/tessaphone");
    scene.process(kOwnPID, "tessaphone", "/usr/bin/tessaphone");
    for (ProcessID pid : {400, 401, 402, 403, 404, kOwnPID}) scene.audio(pid, true);

    auto apps = scene.discovery().discoverAudioApps();
    ASSERT_TRUE(apps);
    EXPECT_TRUE(apps->empty()) << ::testing::PrintToString(listed(*apps));
}

TEST(AudioProcessDiscovery, SortsPlayingFirstThenByNameIgnoringCase) {
    DiscoveryScene scene;
    int pid = 500;
    // Zeta plays and comes first. Alpha and beta follow in name order with case ignored, although
    // beta was added first.
    for (auto [name, playing] : {std::pair{"beta", false}, {"Zeta", true}, {"Alpha", false}}) {
        std::string binary = std::string(name) + "-bin";
        scene.desktopEntry(binary, name, binary, "");
        scene.process(pid, binary, "/usr/bin/" + binary);
        scene.audio(pid++, playing);
    }
    auto apps = scene.discovery().discoverAudioApps();
    ASSERT_TRUE(apps);
    std::vector<std::string> names;
    for (const auto& app : *apps) names.push_back(app.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Zeta", "Alpha", "beta"}));
    // These entries are written with an empty Icon value.
    EXPECT_FALSE((*apps)[0].icon) << "an entry without Icon gives no icon";
}

TEST(AudioProcessDiscovery, AnEntryWhoseIconIsARelativePathGivesNoIcon) {
    DiscoveryScene scene;
    // A relative path is dropped while an absolute one is kept; plain names such as firefox-icon
    // pass in the tests above.
    scene.desktopEntry("org.example.Player", "Player", "player", "../../../../etc/shadow");
    scene.desktopEntry("org.example.Radio", "Radio", "radio", "/opt/radio/radio.png");
    scene.process(600, "player", "/usr/bin/player");
    scene.process(601, "radio", "/usr/bin/radio");
    scene.audio(600, true);
    scene.audio(601, true);

    auto apps = scene.discovery().discoverAudioApps();
    ASSERT_TRUE(apps);
    EXPECT_EQ(listed(*apps), (std::vector<Listed>{{"Player", 600, true, "org.example.Player", std::nullopt},
                                                  {"Radio", 601, true, "org.example.Radio", "/opt/radio/radio.png"}}));
}

TEST(AudioProcessDiscovery, NamesProcessesWithoutAnApplication) {
    DiscoveryScene scene;
    scene.process(600, "", "/Applications/Foo.app/Contents/MacOS/worker");
    scene.process(601, "", "/usr/libexec/bar-daemon");
    scene.process(602, "pulse-client", "/usr/bin/pulse-client");
    auto discovery = scene.discovery();
    // With no comm, a path inside a .app bundle gives the bundle's name without the suffix, and
    // any other path gives its last component. A process missing from /proc has no name.
    EXPECT_EQ(discovery.processName(600), "Foo");
    EXPECT_EQ(discovery.processName(601), "bar-daemon");
    EXPECT_EQ(discovery.processName(602), "pulse-client");
    EXPECT_EQ(discovery.processName(603), std::nullopt);

    scene.audio(603, true);  // a process /proc knows nothing of
    scene.audio(602, false);
    // 603 is listed though /proc lacks it, named from its ID, and comes before the silent 602. An
    // unmatched process has no bundle identifier.
    auto all = discovery.discoverAllAudioProcesses();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "Process 603");
    EXPECT_EQ(all[1].name, "pulse-client");
    EXPECT_FALSE(all[1].bundleIdentifier);
}

TEST(AudioProcessDiscovery, PlayingFallsBackToRunningAndDuplicateObjectsKeepTheFirst) {
    DiscoveryScene scene;
    scene.process(700, "app", "/usr/bin/app");
    auto first = scene.audio(700, false);
    // The object counts as playing because it is running. A second object for the same ID is
    // dropped and the first kept.
    scene.system.setProcessRunning(first, true);  // input or output, not output alone
    scene.audio(700, false);
    auto raw = scene.discovery().rawProcesses();
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0].audioObjectID, first);
    EXPECT_TRUE(raw[0].isPlaying);
}

TEST(AudioProcessDiscovery, AFailedProcessListIsReportedApartFromAnEmptyOne) {
    DiscoveryScene scene;
    auto discovery = scene.discovery();
    auto empty = discovery.discoverAudioApps();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    // Once the process-object call fails, discoverAudioApps returns no value at all, unlike the
    // empty list before, while discoverAllAudioProcesses returns an empty list.
    scene.system.failCall(SimulatedCall::processObjects, -1);
    EXPECT_FALSE(discovery.discoverAudioApps());
    EXPECT_TRUE(discovery.discoverAllAudioProcesses().empty());
}

TEST(AudioProcessDiscovery, UnreadableProcessIdsDropTheRecord) {
    DiscoveryScene scene;
    scene.process(800, "app", "/usr/bin/app");
    auto object = scene.audio(800, true);
    // Only this object's PID read fails, and its record is dropped.
    scene.system.failCall(SimulatedCall::processPID, -1, object);
    EXPECT_TRUE(scene.discovery().rawProcesses().empty());
}
