/*
 * Checks how the default recording folder is chosen and where its candidates come from.
 * defaultRecordingDirectory takes the music folder, else the documents folder, else the temporary
 * folder, and appends a fixed subfolder name. userRecordingFolderCandidates reads the user-dirs
 * file under a faked HOME and counts only folders that exist. For the temporary candidate it uses
 * a subfolder named with the user's id.
 */
#include "control/RecordingFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace tessaphone::control {
namespace {

TEST(RecordingFolderTest, MusicElseDocumentsElseTheTemporaryFolder) {
    struct Case {
        const char* name;
        RecordingFolderCandidates candidates;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"music", {"/home/u/Music", "/home/u/Documents", "/tmp"}, "/home/u/Music/Tessaphone Recordings"},
        {"no music folder", {std::nullopt, "/home/u/Documents", "/tmp"}, "/home/u/Documents/Tessaphone Recordings"},
        {"neither", {std::nullopt, std::nullopt, "/tmp"}, "/tmp/Tessaphone Recordings"},
    };
    // Each case drops one more candidate, so the choice falls through music, then documents, then
    // the temporary folder.
    for (const auto& c : cases) EXPECT_EQ(defaultRecordingDirectory(c.candidates), c.expected) << c.name;
}

// Points HOME and XDG_CONFIG_HOME at a temporary folder for the life of the object.
class FakeHome {
public:
    // The old values are saved before being overwritten so the destructor can restore them. A
    // variable that was unset before is unset again.
    FakeHome() : oldHome_(value("HOME")), oldConfig_(value("XDG_CONFIG_HOME")) {
        setenv("HOME", path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path() / ".config").c_str(), 1);
        std::filesystem::create_directories(path() / ".config");
    }
    ~FakeHome() {
        restore("HOME", oldHome_);
        restore("XDG_CONFIG_HOME", oldConfig_);
    }
    std::filesystem::path path() const { return dir_.path().toStdString(); }
    // Writes the user-dirs.dirs file under the faked config folder, replacing any earlier
    // contents.
    void userDirs(const std::string& lines) { std::ofstream(path() / ".config" / "user-dirs.dirs") << lines; }

private:
    static std::optional<std::string> value(const char* name) {
        const char* v = std::getenv(name);
        return v ? std::optional<std::string>(v) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& v) {
        v ? setenv(name, v->c_str(), 1) : unsetenv(name);
    }
    QTemporaryDir dir_;
    std::optional<std::string> oldHome_, oldConfig_;
};

TEST(RecordingFolderTest, UserFoldersCountOnlyWhenTheyExist) {
    FakeHome home;
    home.userDirs("XDG_MUSIC_DIR=\"$HOME/Tunes\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    // Tunes and Papers are named in the file but not yet created, so neither is a candidate.
    EXPECT_FALSE(userRecordingFolderCandidates().music) << "named but not there";
    EXPECT_FALSE(userRecordingFolderCandidates().documents);
    EXPECT_EQ(userRecordingFolderCandidates().temporary,
              std::filesystem::path(QDir::tempPath().toStdString()) / ("tessaphone-" + std::to_string(getuid())))
        << "the temporary folder is shared: the fallback is the user's own";

    // Once a named folder exists it becomes a candidate, and an existing music folder wins over
    // documents.
    std::filesystem::create_directories(home.path() / "Papers");
    EXPECT_EQ(userRecordingFolderCandidates().documents, home.path() / "Papers");
    std::filesystem::create_directories(home.path() / "Tunes");
    EXPECT_EQ(defaultRecordingDirectory(userRecordingFolderCandidates()), home.path() / "Tunes" / "Tessaphone Recordings");
}

TEST(RecordingFolderTest, AFolderSetToTheHomeFolderCountsAsDisabled) {
    FakeHome home;
    // A music folder set to the home folder itself is treated as unset.
    home.userDirs("XDG_MUSIC_DIR=\"$HOME/\"\n");
    EXPECT_FALSE(userRecordingFolderCandidates().music);
}

}  // namespace
}  // namespace tessaphone::control
