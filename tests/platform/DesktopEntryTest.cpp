/*
 * Checks desktop entry parsing and the index built over XDG data folders. Parsing reads the main
 * group's name, localized name, icon, window class, hidden flags and the program name from Exec,
 * and malformed files are rejected without ending the program. The index scans each data folder's
 * applications subfolder in order, and the first file of an id wins. It also matches a running
 * process to an entry and rescans only after a folder changes. Tests write files into a
 * TemporaryFolder and pass an environment lookup built from a map instead of the process
 * environment.
 */
#include "platform/linux/DesktopEntryIndex.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>

using namespace tessaphone::platform;
using tessaphone::platform::testing::TemporaryFolder;

namespace {

// Adds the group header and the Application type that parse requires, as the "no group" and "no
// type" cases show.
std::string entry(const std::string& body) { return "[Desktop Entry]\nType=Application\n" + body; }

// The map is captured by value, so the lookup stays valid after this function returns; names not
// in the map give nullopt.
DesktopEntryIndex::Environment environment(std::map<std::string, std::string> values) {
    return [values](const std::string& name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

// Gives every folder under `root` a modification time an hour ago plus `step` seconds, as if its
// last change were long past; each step is a new time.
void settle(const std::filesystem::path& root, int step) {
    namespace fs = std::filesystem;
    // Going an hour back keeps the new time away from "just changed". Adding `step` makes each
    // call's time differ from the last one, so the index can see a later change.
    const auto time = fs::file_time_type::clock::now() - std::chrono::hours(1) + std::chrono::seconds(step);
    fs::last_write_time(root, time);
    // The iterator does not follow directory links. last_write_time does follow them, so the
    // is_symlink check keeps it from touching a link's target here.
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (item.is_directory() && !item.is_symlink()) fs::last_write_time(item.path(), time);
}

}  // namespace

TEST(DesktopEntryTest, ReadsTheFieldsTheMixerUses) {
    // Spaces around "=" are trimmed, and "\s" becomes a space. Name[de] is ignored when no locale
    // is given. Keys in a later "[Desktop Action" group, including its Exec, do not replace the
    // main group's. The application id is the file id minus ".desktop", and the binary is the base
    // name of Exec's first word.
    auto e = DesktopEntry::parse(
        "# comment\n\n[Desktop Entry]\nType=Application\nName = Firefox\\sWeb\n"
        "Name[de]=Firefox-Webbrowser\nIcon=firefox-esr\nExec=/usr/lib/firefox-esr/firefox-esr %u\n"
        "StartupWMClass=Firefox-esr\nNoDisplay=false\n\n[Desktop Action new-window]\nName=New\n"
        "Exec=sh -c evil\n",
        "firefox-esr.desktop");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->desktopFileID, "firefox-esr.desktop");
    EXPECT_EQ(e->applicationID(), "firefox-esr");
    EXPECT_EQ(e->name, "Firefox Web");
    EXPECT_EQ(e->icon, "firefox-esr");
    EXPECT_EQ(e->execBinary, "firefox-esr");
    EXPECT_EQ(e->startupWMClass, "Firefox-esr");
    EXPECT_FALSE(e->noDisplay);

    // The locale's language part selects Name[de]; a locale with no matching translation falls
    // back to the plain Name.
    auto german = DesktopEntry::parse(entry("Name=Files\nName[de]=Dateien\n"), "files.desktop", "de_DE.UTF-8");
    ASSERT_TRUE(german);
    EXPECT_EQ(german->name, "Dateien");
    auto french = DesktopEntry::parse(entry("Name=Files\nName[de]=Dateien\n"), "files.desktop", "fr_FR.UTF-8");
    EXPECT_EQ(french->name, "Files");
    auto hiddenFromMenus = DesktopEntry::parse(entry("Name=Agent\nNoDisplay=true\n"), "agent.desktop");
    ASSERT_TRUE(hiddenFromMenus);
    EXPECT_TRUE(hiddenFromMenus->noDisplay);
}

TEST(DesktopEntryTest, MalformedEntriesAreRejectedNotFatal) {
    struct Case {
        const char* what;
        std::string text;
    };
    // Each of these gives an empty result: a missing, late or unclosed main group, a missing or
    // empty Name, a type other than Application or no type, Hidden=true, and text containing a NUL
    // and control bytes.
    const Case cases[] = {
        {"empty", ""},
        {"no group", "Type=Application\nName=X\n"},
        {"another group first", "[Desktop Action x]\nName=X\n[Desktop Entry]\nType=Application\nName=X\n"},
        {"unclosed group", "[Desktop Entry\nType=Application\nName=X\n"},
        {"no name", entry("Icon=x\n")},
        {"empty name", entry("Name=\n")},
        {"a link", "[Desktop Entry]\nType=Link\nName=X\nURL=http://example.invalid\n"},
        {"no type", "[Desktop Entry]\nName=X\n"},
        {"hidden", entry("Name=X\nHidden=true\n")},
        {"binary", std::string("[Desktop Entry]\nType=Application\nName=X\0\x01\x02", 40)},
    };
    for (const Case& c : cases) EXPECT_FALSE(DesktopEntry::parse(c.text, "x.desktop")) << c.what;
    // Lines that say nothing are skipped; the rest of the entry stands.
    auto lenient = DesktopEntry::parse(entry("this line has no equals sign\n=novalue\nName=Kept\n"), "k.desktop");
    ASSERT_TRUE(lenient);
    EXPECT_EQ(lenient->name, "Kept");
}

TEST(DesktopEntryTest, ExecBinaryIsTheFirstWordWithoutRunningAnything) {
    struct Case {
        const char* exec;
        const char* binary;
    };
    // Unquoted words split at spaces, so a path containing a space gives the base name of its
    // first part; a quoted path keeps its spaces and escaped quotes. A leading env is skipped
    // together with its NAME=VALUE words and "-u VAR". A line of only env words, an unbalanced
    // quote or an empty line gives "". A shell wrapper yields the shell's name, and the command
    // string is not examined.
    const Case cases[] = {
        {"firefox %u", "firefox"},
        {"/opt/Spotify App/spotify", "Spotify"},  // unquoted: the first word
        {"\"/opt/Spotify App/spotify\" --uri=%u", "spotify"},
        {"\"/opt/with \\\"quote\\\"/bin/app\"", "app"},
        {"env GDK_BACKEND=x11 FOO=1 /usr/bin/slack %U", "slack"},
        {"env -u VAR code", "code"},
        {"   vlc --started-from-file %U", "vlc"},
        {"\"unbalanced", ""},
        {"", ""},
        {"env A=1", ""},
        {"sh -c \"rm -rf ~; $(evil)\"", "sh"},
    };
    for (const Case& c : cases) EXPECT_EQ(DesktopEntry::execBinaryOf(c.exec), c.binary) << c.exec;
}

TEST(DesktopEntryTest, AnIconIsAnAbsolutePathOrAThemeNameAndNothingElse) {
    struct Case {
        std::string value;
        const char* icon;
    };
    // Only an absolute path or a bare theme name passes. Relative paths, "./", "~", any "..", even
    // inside a name, and embedded NUL bytes all give "". Single dots, as in reverse-domain names,
    // are kept.
    const Case cases[] = {
        {"firefox-esr", "firefox-esr"},
        {"org.gnome.Terminal", "org.gnome.Terminal"},
        {"/opt/app/share/app.png", "/opt/app/share/app.png"},
        {"../../../../etc/shadow", ""},
        {"icons/app.png", ""},
        {"..", ""},
        {"app..png", ""},
        {"./app", ""},
        {"~/app.png", ""},
        {std::string("/opt/app.png\0/etc/shadow", 24), ""},
        {std::string("app\0../../etc/shadow", 20), ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DesktopEntry::iconOf(c.value), c.icon) << c.value;

    // As an entry gives it: the application stays, without an icon.
    auto hostile = DesktopEntry::parse(entry("Name=Player\nIcon=../../../../etc/shadow\n"), "player.desktop");
    ASSERT_TRUE(hostile);
    EXPECT_EQ(hostile->name, "Player");
    EXPECT_EQ(hostile->icon, "");
    // "\s" is decoded before the icon check, so the spaces it adds do not hide the "..".
    auto escaped = DesktopEntry::parse(entry("Name=Player\nIcon=\\s..\\s/etc/shadow\n"), "player.desktop");
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->icon, "");
}

TEST(DesktopEntryIndexTest, DataDirectoriesFollowTheXdgRules) {
    // Without XDG variables the list is HOME/.local/share, /usr/local/share, /usr/share. Trailing
    // slashes are removed, relative and empty entries of XDG_DATA_DIRS are dropped, and a repeated
    // folder is kept only at its first place.
    EXPECT_EQ(DesktopEntryIndex::dataDirectories(environment({{"HOME", "/home/ann"}})),
              (std::vector<std::string>{"/home/ann/.local/share", "/usr/local/share", "/usr/share"}));
    EXPECT_EQ(DesktopEntryIndex::dataDirectories(environment(
                  {{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "/data/home/"}, {"XDG_DATA_DIRS", "/a:relative::/b/:/a"}})),
              (std::vector<std::string>{"/data/home", "/a", "/b"}));
    // A relative XDG_DATA_HOME with no HOME leaves only the system folders.
    EXPECT_EQ(DesktopEntryIndex::dataDirectories(environment({{"XDG_DATA_HOME", "not/absolute"}})),
              (std::vector<std::string>{"/usr/local/share", "/usr/share"}));
    // LC_MESSAGES takes precedence over LANG.
    EXPECT_EQ(DesktopEntryIndex::locale(environment({{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR"}})), "fr_FR");
}

TEST(DesktopEntryIndexTest, TheFirstFileOfAnIdWinsAndBadFilesAreSkipped) {
    TemporaryFolder folder;
    std::string home = (folder.path() / "home").string();
    std::string system = (folder.path() / "system").string();
    // The home folder is listed first, so its copy shadows the system file with the same id.
    folder.write("home/applications/vlc.desktop", entry("Name=My VLC\nExec=vlc\n"));
    folder.write("system/applications/vlc.desktop", entry("Name=VLC media player\nExec=vlc\n"));
    // A user's Hidden copy removes the system entry.
    folder.write("home/applications/rhythmbox.desktop", entry("Name=Rhythmbox\nHidden=true\n"));
    folder.write("system/applications/rhythmbox.desktop", entry("Name=Rhythmbox\nExec=rhythmbox\n"));
    // A file in a subfolder of applications gets the subfolder name and "-" in front of its id.
    folder.write("system/applications/kde4/amarok.desktop", entry("Name=Amarok\nExec=amarok\n"));
    // Files that fail to parse, files without the ".desktop" ending, a dangling link and a missing
    // data folder are skipped without ending the scan.
    folder.write("system/applications/broken.desktop", "\x7f\x45\x4c\x46 not an entry");
    folder.write("system/applications/readme.txt", entry("Name=Not an entry\n"));
    folder.link("system/applications/loop", "..");  // a folder loop must not trap the scan
    folder.link("system/applications/dangling.desktop", "/nonexistent/x.desktop");

    DesktopEntryIndex index(DesktopEntryIndex::dataDirectories(
        environment({{"XDG_DATA_HOME", home}, {"XDG_DATA_DIRS", system + ":" + (folder.path() / "missing").string()}})));
    std::vector<std::string> ids;
    for (const DesktopEntry& e : index.entries()) ids.push_back(e.desktopFileID);
    // Only the two usable ids remain; the hidden home copy masks the system file instead of being
    // listed itself.
    EXPECT_EQ(ids, (std::vector<std::string>{"vlc.desktop", "kde4-amarok.desktop"}));
    ASSERT_TRUE(index.find("vlc"));
    EXPECT_EQ(index.find("vlc")->name, "My VLC");
    // Lookup takes an id with or without ".desktop" and in either letter case; both spellings must
    // give the same result.
    EXPECT_EQ(index.find("vlc.desktop"), index.find("VLC"));
    EXPECT_FALSE(index.find("rhythmbox"));
    ASSERT_TRUE(index.find("kde4-amarok"));
    // path records where the file was read from, including the subfolder, unlike the id.
    EXPECT_EQ(index.find("kde4-amarok")->path, (folder.path() / "system/applications/kde4/amarok.desktop").string());
}

TEST(DesktopEntryIndexTest, MatchesByApplicationIdThenWindowClassThenBinary) {
    TemporaryFolder folder;
    folder.write("share/applications/org.gnome.Rhythmbox3.desktop", entry("Name=Rhythmbox\nExec=rhythmbox %U\n"));
    folder.write("share/applications/firefox-esr.desktop",
                 entry("Name=Firefox\nExec=/usr/lib/firefox-esr/firefox-esr %u\nStartupWMClass=Firefox-esr\n"));
    folder.write("share/applications/chromium.desktop", entry("Name=Chromium\nExec=/usr/bin/chromium %U\n"));
    folder.write("share/applications/chromium-helper.desktop",
                 entry("Name=Chromium helper\nExec=chromium --helper\nNoDisplay=true\n"));
    folder.write("share/applications/agent.desktop", entry("Name=Sync agent\nExec=syncagent\nNoDisplay=true\n"));
    folder.write("share/applications/script.desktop", entry("Name=Script\nExec=python3 /opt/tool.py\n"));
    folder.write("share/applications/longname.desktop", entry("Name=Long\nExec=averyveryverylongbinaryname\n"));
    DesktopEntryIndex index({(folder.path() / "share").string()});

    struct Case {
        const char* what;
        ProcessIdentity process;
        const char* expected;  // application id, or "" for no match
    };
    // The cases fill, in order, application ids, a process name, the first argument and a short
    // name. A name matches a window class or binary regardless of case. Among entries with the
    // same binary, one shown in menus beats a NoDisplay one, but a NoDisplay entry still matches
    // when it is the only one. An interpreter named in Exec never matches, and a 15-character
    // short name matches as a prefix of a longer binary.
    const Case cases[] = {
        {"application id", {{"org.gnome.Rhythmbox3"}, "other", "", ""}, "org.gnome.Rhythmbox3"},
        {"window class by binary", {{}, "Firefox-ESR", "", ""}, "firefox-esr"},
        {"exec binary", {{}, "rhythmbox", "", ""}, "org.gnome.Rhythmbox3"},
        {"first argument", {{}, "ld-linux", "firefox-esr", ""}, "firefox-esr"},
        {"displayed entry preferred", {{}, "chromium", "", ""}, "chromium"},
        {"only a hidden entry", {{}, "syncagent", "", ""}, "agent"},
        {"interpreter never matches", {{}, "python3", "python3", "python3"}, ""},
        {"truncated short name", {{}, "", "", "averyveryverylo"}, "longname"},
        {"unknown", {{"com.example.Nothing"}, "nothing", "nothing", "nothing"}, ""},
    };
    for (const Case& c : cases) {
        // match returns a pointer into the index, or null when nothing fits.
        const DesktopEntry* e = index.match(c.process);
        EXPECT_EQ(e ? e->applicationID() : "", c.expected) << c.what;
    }
}

TEST(DesktopEntryIndexTest, ReadsTheFoldersAgainOnlyWhenAnApplicationIsInstalledOrRemoved) {
    TemporaryFolder folder;
    folder.write("system/applications/vlc.desktop", entry("Name=VLC\nExec=vlc\n"));
    folder.write("system/applications/kde4/amarok.desktop", entry("Name=Amarok\nExec=amarok\n"));
    // The home data folder exists but has no applications folder yet, so creating one later must
    // count as a change.
    std::filesystem::create_directories(folder.path() / "home");  // no applications folder yet
    settle(folder.path(), 0);
    DesktopEntryIndex index({(folder.path() / "home").string(), (folder.path() / "system").string()});
    ASSERT_TRUE(index.find("vlc"));
    // Nothing has changed since construction, so no rescan is reported.
    EXPECT_FALSE(index.refreshIfChanged());

    // The new file lands two levels below a data folder, so the index must also notice changes in
    // subfolders.
    folder.write("system/applications/kde4/elisa.desktop", entry("Name=Elisa\nExec=elisa\n"));
    settle(folder.path(), 1);
    EXPECT_TRUE(index.refreshIfChanged());
    EXPECT_TRUE(index.find("kde4-elisa"));
    // A second call right after a rescan reports no change.
    EXPECT_FALSE(index.refreshIfChanged());

    folder.write("home/applications/vlc.desktop", entry("Name=My VLC\nExec=vlc\n"));
    settle(folder.path(), 2);
    // The new home applications folder is picked up, and its copy now shadows the system entry.
    EXPECT_TRUE(index.refreshIfChanged());
    ASSERT_TRUE(index.find("vlc"));
    EXPECT_EQ(index.find("vlc")->name, "My VLC");

    std::filesystem::remove(folder.path() / "system/applications/kde4/amarok.desktop");
    settle(folder.path(), 3);
    // A removal counts as a change too, and the removed id is gone afterwards.
    EXPECT_TRUE(index.refreshIfChanged());
    EXPECT_FALSE(index.find("kde4-amarok"));
    EXPECT_FALSE(index.refreshIfChanged());
}

TEST(DesktopEntryIndexTest, AFolderChangedJustBeforeTheReadIsReadAgainEvenIfItsTimeStaysTheSame) {
    TemporaryFolder folder;
    const auto applications = folder.path() / "share/applications";
    folder.write("share/applications/vlc.desktop", entry("Name=VLC\nExec=vlc\n"));
    DesktopEntryIndex index({(folder.path() / "share").string()});
    // A second install within the same tick of the folder's clock leaves its time unchanged.
    const auto timeOfTheRead = std::filesystem::last_write_time(applications);
    folder.write("share/applications/elisa.desktop", entry("Name=Elisa\nExec=elisa\n"));
    // Putting back the old time hides the change from a plain time comparison, so a folder whose
    // time was that recent at the read must be rescanned anyway.
    std::filesystem::last_write_time(applications, timeOfTheRead);
    EXPECT_TRUE(index.refreshIfChanged());
    EXPECT_TRUE(index.find("elisa"));
}

TEST(DesktopEntryIndexTest, AnApplicationsFolderThatIsALinkIsReadAndWatched) {
    TemporaryFolder folder;
    folder.write("elsewhere/vlc.desktop", entry("Name=VLC\nExec=vlc\n"));
    std::filesystem::create_directories(folder.path() / "share");
    // applications here is a link to another folder; settle sets the real folder's time, and the
    // change must be seen through the link.
    folder.link("share/applications", (folder.path() / "elsewhere").string());
    settle(folder.path(), 0);
    DesktopEntryIndex index({(folder.path() / "share").string()});
    EXPECT_TRUE(index.find("vlc"));

    folder.write("elsewhere/elisa.desktop", entry("Name=Elisa\nExec=elisa\n"));
    settle(folder.path(), 1);
    EXPECT_TRUE(index.refreshIfChanged());
    EXPECT_TRUE(index.find("elisa"));
}
