/*
 * Tests the About window's model: its version line and the offer to mail waiting crash reports.
 * The fixture builds a crash reporter over a scratch folder and drops crash files into the
 * reporter's log folder. It hands the model a fake URL opener that records each URL and returns a
 * chosen result. refresh decides whether a report can be offered. sendCrashReport passes a mailto
 * URL to the opener and moves the files into a sent subfolder only when the opener succeeds.
 */
#include "shell/AboutModel.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QUrlQuery>
#include <gtest/gtest.h>

namespace tessaphone::app {
namespace {

namespace fs = std::filesystem;

class ScratchFolder {
public:
    // mkdtemp fills in the trailing XXXXXX in place and creates the folder. If it fails, path_
    // stays empty.
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "tessaphone-about-XXXXXX").string();
        if (char* made = ::mkdtemp(pattern.data())) path_ = made;
    }
    ~ScratchFolder() {
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(path_, error);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct VersionCase {
    BuildInfo build;
    const char* line;
};

TEST(AboutModelVersionTest, AMissingValueShowsAsAQuestionMark) {
    // Each empty field becomes a question mark on its own.
    for (const VersionCase& c :
         {VersionCase{{"1.2", "34"}, "Version 1.2 (34)"}, VersionCase{{"0.1.0", ""}, "Version 0.1.0 (?)"},
          VersionCase{{"", "7"}, "Version ? (7)"}, VersionCase{{"", ""}, "Version ? (?)"}})
        EXPECT_EQ(AboutModel::versionLine(c.build).toStdString(), c.line);
}

class AboutModelTest : public ::testing::Test {
protected:
    std::unique_ptr<crash::CrashReporter> makeReporter(std::string supportEmail) {
        crash::CrashReporter::Options options;
        options.stateDir = folder.path();
        options.shortVersion = "1.2";
        options.buildVersion = "34";
        options.osVersion = "Linux";
        options.supportEmail = std::move(supportEmail);
        return std::make_unique<crash::CrashReporter>(options);
    }

    void writeCrashFile(const crash::CrashReporter& reporter, const std::string& name) {
        // A temporary stream writes and closes the file in one statement.
        std::ofstream(reporter.logDir() + "/" + name) << "Type: EXCEPTION\n";
    }

    AboutModel makeModel(crash::CrashReporter& reporter) {
        // The opener records every URL and returns openerSucceeds as it stands at call time, so a
        // test can flip the result between sends.
        return AboutModel(reporter, {"1.2", "34"}, [this](const QUrl& url) {
            opened.push_back(url);
            return openerSucceeds;
        });
    }

    ScratchFolder folder;
    std::vector<QUrl> opened;
    bool openerSucceeds = true;
};

TEST_F(AboutModelTest, OfferedOnlyWithReportsAndASupportAddress) {
    struct Case {
        const char* name;
        bool crashFile;
        const char* address;
        bool offered;
    };
    // The offer needs both a waiting crash file and a non-empty support address.
    for (const Case& c : {Case{"nothing waits", false, "support@example.com", false}, Case{"no address", true, "", false},
                          Case{"both", true, "support@example.com", true}}) {
        // Each case has its own folder, so files from one case cannot reach the next.
        ScratchFolder own;
        crash::CrashReporter::Options options;
        options.stateDir = own.path();
        options.supportEmail = c.address;
        crash::CrashReporter reporter(options);
        if (c.crashFile) writeCrashFile(reporter, "crash-2026-01-05T10-20-30Z.log");
        AboutModel model = makeModel(reporter);
        model.refresh();
        EXPECT_EQ(model.canSendCrashReport(), c.offered) << c.name;
    }
}

TEST_F(AboutModelTest, SendHandsTheMailToTheOpenerAndMovesTheFilesWhenItTookIt) {
    auto reporter = makeReporter("support@example.com");
    writeCrashFile(*reporter, "crash-2026-01-05T10-20-30Z.log");
    AboutModel model = makeModel(*reporter);
    model.refresh();
    ASSERT_TRUE(model.canSendCrashReport());

    openerSucceeds = false;
    // A refused mail still reaches the opener but leaves the crash file in place, so it can be
    // sent again.
    EXPECT_FALSE(model.sendCrashReport());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].scheme(), "mailto");
    EXPECT_EQ(opened[0].path(), "support@example.com");
    EXPECT_TRUE(QUrlQuery(opened[0]).queryItemValue("subject").startsWith("Tessaphone Crash Report"));
    EXPECT_TRUE(fs::exists(reporter->logDir() + "/crash-2026-01-05T10-20-30Z.log"));

    openerSucceeds = true;
    // Once the opener accepts, the file moves into the sent subfolder.
    EXPECT_TRUE(model.sendCrashReport());
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_FALSE(fs::exists(reporter->logDir() + "/crash-2026-01-05T10-20-30Z.log"));
    EXPECT_TRUE(fs::exists(reporter->logDir() + "/sent/crash-2026-01-05T10-20-30Z.log"));

    // The offer stays until the window is opened again.
    EXPECT_TRUE(model.canSendCrashReport());
    int changes = 0;
    QObject::connect(&model, &AboutModel::canSendCrashReportChanged, [&changes] { ++changes; });
    // refresh finds no waiting file, withdraws the offer and signals the change exactly once.
    model.refresh();
    EXPECT_FALSE(model.canSendCrashReport());
    EXPECT_EQ(changes, 1);
}

TEST_F(AboutModelTest, SendWithNothingToComposeOpensNothing) {
    auto reporter = makeReporter("support@example.com");
    AboutModel model = makeModel(*reporter);
    // With no crash file and no refresh, sending returns false and never calls the opener.
    EXPECT_FALSE(model.sendCrashReport());
    EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace tessaphone::app
