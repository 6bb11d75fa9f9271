// Log.h before any Qt header: Qt defines "emit" as a macro.
#include "platform/Log.h"

#include "crash/CrashReporter.h"

#include <csignal>
#include <exception>
#include <filesystem>
#include <memory>
#include <vector>

#include <QSettings>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "support/CrashTestSupport.h"

namespace tessaphone::crash {
namespace {

namespace fs = std::filesystem;
using testing::FixedClock;
using testing::januaryFifth;
using testing::permissionBits;
using testing::readFile;
using testing::ScratchFolder;
using testing::writeFile;

// Built from three literals of 17 U+2550 characters, giving the 51-character rule that opens and
// closes every report.
const std::string rule =
    "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
    "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550"
    "\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550\u2550";

// Every composed mail body ends with this note.
const std::string mailTail = "\n[Additional context: describe what you were doing when the crash happened]\n";

// Uses the error_code overload, so a folder that does not exist gives an empty list instead of
// throwing. The names are sorted for comparison.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class CrashReporterTest : public ::testing::Test {
protected:
    CrashReporter::Options options() const {
        return testing::crashOptions(folder.path(), clock, "Debian GNU/Linux 12 (bookworm), Linux 6.1.0 x86_64");
    }

    std::string crashPath(const std::string& name) const { return reporter->logDir() + "/" + name; }
    std::string sentPath(const std::string& name) const { return reporter->logDir() + "/sent/" + name; }

    ScratchFolder folder;
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(januaryFifth());
    // Built in the fixture, so the crash folder already exists (as the constructor test shows)
    // before any test writes into crashPath.
    std::unique_ptr<CrashReporter> reporter = std::make_unique<CrashReporter>(options());
};

TEST_F(CrashReporterTest, ConstructorCreatesTheCrashFolderWithItsParents) {
    CrashReporter::Options nested = options();
    // Three missing levels above the state folder; the constructor must create them all.
    nested.stateDir = folder.path() + "/a/b/Tessaphone";
    CrashReporter deep(nested);
    EXPECT_EQ(deep.logDir(), folder.path() + "/a/b/Tessaphone/crashes");
    EXPECT_TRUE(fs::is_directory(deep.logDir()));
    // The activity log sits beside the crashes folder, in the state folder itself.
    EXPECT_EQ(deep.activityLog().path(), folder.path() + "/a/b/Tessaphone/activity.log");
    EXPECT_FALSE(deep.hasUnsentReports());
    EXPECT_EQ(deep.unsentReportCount(), 0);
}

TEST_F(CrashReporterTest, DefaultFolderFollowsTheStateHome) {
    // The value is copied into a string before setenv runs, because a later setenv may invalidate
    // the pointer getenv returned.
    const char* saved = std::getenv("XDG_STATE_HOME");
    std::string restore = saved ? saved : "";
    ::setenv("XDG_STATE_HOME", folder.path().c_str(), 1);
    CrashReporter fromEnvironment;
    ::setenv("XDG_STATE_HOME", "relative/state", 1);
    CrashReporter fromHome;
    // The environment is restored before any expectation, so a failure still leaves XDG_STATE_HOME
    // as it was.
    if (saved) ::setenv("XDG_STATE_HOME", restore.c_str(), 1);
    else ::unsetenv("XDG_STATE_HOME");

    EXPECT_EQ(fromEnvironment.logDir(), folder.path() + "/Tessaphone/crashes");
    EXPECT_EQ(fromHome.stateDir(), std::string(std::getenv("HOME")) + "/.local/state/Tessaphone")
        << "a relative state home is ignored";
}

TEST_F(CrashReporterTest, ReportTextLinesInOrder) {
    // Frames are numbered from 0 with a two-space indent, and the call stack sits between blank
    // lines before the closing rule.
    std::string report = reporter->formatReport("EXCEPTION", "Boom: it broke", {"main + 12", "start"});
    EXPECT_EQ(report, rule +
                          "\n"
                          "Tessaphone Crash Report\n" +
                          rule +
                          "\n"
                          "Timestamp: 2026-01-05T10:20:30Z\n"
                          "App Version: 1.2 (34)\n"
                          "OS: Debian GNU/Linux 12 (bookworm), Linux 6.1.0 x86_64\n"
                          "Type: EXCEPTION\n"
                          "Reason: Boom: it broke\n"
                          "\n"
                          "Call Stack:\n"
                          "  0: main + 12\n"
                          "  1: start\n"
                          "\n" +
                          rule + "\n");
}

TEST_F(CrashReporterTest, MissingVersionsShowQuestionMarks) {
    CrashReporter::Options bare = options();
    // Each missing version shows as "?". A missing OS version is still filled from the running
    // system, as the checks below show.
    bare.shortVersion.reset();
    bare.buildVersion.reset();
    bare.osVersion.reset();
    CrashReporter unversioned(bare);
    std::string report = unversioned.formatReport("EXCEPTION", "x", {});
    EXPECT_NE(report.find("\nApp Version: ? (?)\n"), std::string::npos) << report;
    // The running system names itself, not some other platform.
    EXPECT_NE(report.find("\nOS: "), std::string::npos);
    EXPECT_EQ(report.find("\nOS: ?\n"), std::string::npos);
    EXPECT_EQ(report.find("macOS"), std::string::npos);

    // Only the short version is given, so the build number stays "?".
    unversioned.setVersions("2.0", std::nullopt);
    EXPECT_NE(unversioned.formatReport("EXCEPTION", "x", {}).find("\nApp Version: 2.0 (?)\n"), std::string::npos);
}

TEST_F(CrashReporterTest, ExceptionReportFileAndActivityLine) {
    struct Case {
        std::optional<std::string> reason;
        std::string reasonLine;
    };
    // The same clock second is used both times, so both reports get the same file name. A missing
    // reason becomes "unknown".
    for (const Case& c : {Case{std::nullopt, "Reason: std::bad_cast: unknown\n"},
                          Case{std::string("index 7 out of range"), "Reason: std::bad_cast: index 7 out of range\n"}}) {
        SCOPED_TRACE(c.reasonLine);
        reporter->handleException({"std::bad_cast", c.reason, {"frame a", "frame b"}});
        const std::string path = crashPath("crash-2026-01-05T10-20-30Z.log");
        std::string report = readFile(path);
        EXPECT_NE(report.find("\nType: EXCEPTION\n" + c.reasonLine), std::string::npos) << report;
        EXPECT_NE(report.find("Call Stack:\n  0: frame a\n  1: frame b\n"), std::string::npos);
        EXPECT_EQ(permissionBits(path), 0600u);
        std::string activity = readFile(reporter->activityLog().path());
        // The crash line holds the full report, so the activity log keeps the report even after
        // the crash files are moved to sent.
        EXPECT_TRUE(activity.ends_with("[2026-01-05T10:20:30Z] \U0001F534 CRASH: " + report + "\n")) << activity;
    }
    // The second report of the same second replaced the first.
    EXPECT_EQ(namesIn(reporter->logDir()), std::vector<std::string>{"crash-2026-01-05T10-20-30Z.log"});
    EXPECT_EQ(reporter->unsentReportCount(), 1);
}

// An empty marker counts as no report, gives no email or URL, and is not moved by markReportsSent.
TEST_F(CrashReporterTest, EmptyMarkerIsNoReport) {
    writeFile(crashPath("crash-marker.log"), "");
    EXPECT_FALSE(reporter->hasUnsentReports());
    EXPECT_EQ(reporter->unsentReportCount(), 0);
    EXPECT_FALSE(reporter->composeReportEmail());
    EXPECT_FALSE(reporter->composeReportURL());
    reporter->markReportsSent();
    EXPECT_TRUE(fs::exists(crashPath("crash-marker.log"))) << "an empty marker stays in place";
    EXPECT_FALSE(fs::exists(sentPath("crash-marker.log")));

    writeFile(crashPath("crash-marker.log"), "CRASH:SIG:11\n");
    EXPECT_TRUE(reporter->hasUnsentReports());
    EXPECT_EQ(reporter->unsentReportCount(), 1);
}

TEST_F(CrashReporterTest, OnlyCrashFilesCount) {
    // Only crash-a.log matches: crash-b.txt has the wrong ending, other.log the wrong prefix, and
    // "crash-" has no .log.
    writeFile(crashPath("crash-a.log"), "a");
    writeFile(crashPath("crash-b.txt"), "b");
    writeFile(crashPath("other.log"), "c");
    writeFile(crashPath("crash-"), "d");
    EXPECT_EQ(reporter->unsentReportCount(), 1);

    CrashReporter::Options gone = options();
    // This folder cannot be created or listed, so every query behaves as though there were no
    // reports.
    gone.stateDir = "/proc/no/such/place";
    CrashReporter unlistable(gone);
    EXPECT_EQ(unlistable.unsentReportCount(), 0);
    EXPECT_FALSE(unlistable.hasUnsentReports());
    EXPECT_FALSE(unlistable.composeReportEmail());
}

TEST_F(CrashReporterTest, MailHoldsMarkerAfterTheDatedReports) {
    // The names sort by byte, and digits come before 'm', so the dated reports are listed before
    // crash-marker.log. The two dated reports are in time order.
    writeFile(crashPath("crash-marker.log"), "CRASH:SIG:11\n");
    writeFile(crashPath("crash-2026-01-05T10-20-30Z.log"), "first report\n");
    writeFile(crashPath("crash-2026-01-04T09-00-00Z.log"), "older report\n");

    auto email = reporter->composeReportEmail();
    ASSERT_TRUE(email);
    EXPECT_EQ(email->subject, "Tessaphone Crash Report \u2014 v1.2");
    EXPECT_EQ(email->body,
              "Hi Quillmere,\n"
              "\n"
              "Tessaphone encountered a crash. Here are the details:\n"
              "\n"
              "App Version: 1.2\n"
              "OS: Debian GNU/Linux 12 (bookworm), Linux 6.1.0 x86_64\n"
              "Reports: 3\n"
              "\n--- crash-2026-01-04T09-00-00Z.log ---\nolder report\n\n"
              "\n--- crash-2026-01-05T10-20-30Z.log ---\nfirst report\n\n"
              "\n--- crash-marker.log ---\nCRASH:SIG:11\n\n" +
                  mailTail);
}

TEST_F(CrashReporterTest, MailShowsTheLastThreeReadableFilesButCountsAll) {
    for (const char* name : {"crash-1.log", "crash-2.log", "crash-3.log", "crash-4.log", "crash-5.log"})
        writeFile(crashPath(name), std::string("content of ") + name + "\n");
    // The last three names, 3, 4 and 5, are taken; 4 is dropped for not being UTF-8, leaving 3 and
    // 5. The count still says 5.
    writeFile(crashPath("crash-4.log"), "bad \xff\xfe utf-8\n");

    auto email = reporter->composeReportEmail();
    ASSERT_TRUE(email);
    EXPECT_NE(email->body.find("\nReports: 5\n"), std::string::npos);
    EXPECT_EQ(email->body.find("crash-1.log"), std::string::npos);
    EXPECT_EQ(email->body.find("crash-2.log"), std::string::npos);
    EXPECT_EQ(email->body.find("crash-4.log"), std::string::npos) << "a file that is not UTF-8 is left out";
    EXPECT_NE(email->body.find("\n--- crash-3.log ---\ncontent of crash-3.log\n\n\n--- crash-5.log ---\n"
                               "content of crash-5.log\n\n"),
              std::string::npos)
        << email->body;
}

TEST_F(CrashReporterTest, LongReportsAreCutOlderFirstWithANote) {
    // Each line is 59 letters and a newline, 60 bytes, so 100 lines make 6,000 bytes per file.
    auto lines = [](char letter, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += std::string(59, letter) + "\n";
        return text;
    };
    writeFile(crashPath("crash-1.log"), lines('a', 100));  // 6,000 bytes each
    writeFile(crashPath("crash-2.log"), lines('b', 100));
    writeFile(crashPath("crash-3.log"), lines('c', 100));

    auto email = reporter->composeReportEmail();
    ASSERT_TRUE(email);
    const std::string& body = email->body;
    // The body stays within maxMailBodyBytes. The newest report is kept whole, crash-2 is cut with
    // a note giving its full size, and crash-1 gets only the note.
    EXPECT_LE(body.size(), CrashReporter::maxMailBodyBytes);
    EXPECT_NE(body.find("\n--- crash-3.log ---\n" + lines('c', 100) + "\n"), std::string::npos)
        << "the newest report is whole";
    auto second = body.find("\n--- crash-2.log ---\n");
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(body.find("[Cut to keep the mail short: 6000 bytes in the whole report]\n", second), std::string::npos);
    EXPECT_NE(body.find("\n--- crash-1.log ---\n[Cut to keep the mail short: 6000 bytes in the whole report]\n"),
              std::string::npos)
        << "no room is left for the oldest";
    EXPECT_TRUE(body.ends_with(mailTail));
    // A cut falls at a line end, so no partial line is mailed.
    auto cut = body.find("[Cut", second);
    EXPECT_EQ(body[cut - 1], '\n');
    // The distance from the end of the crash-2 header to the note is a multiple of 60, so only
    // whole lines were kept.
    EXPECT_EQ((cut - second - std::string("\n--- crash-2.log ---\n").size()) % 60, 0u);

    auto url = reporter->composeReportURL();
    ASSERT_TRUE(url);
    // Percent-encoding takes at most three bytes per body byte; the 200 extra bytes cover the
    // scheme, address and subject.
    EXPECT_LT(url->toEncoded().size(), 3 * static_cast<qsizetype>(CrashReporter::maxMailBodyBytes) + 200);
}

TEST_F(CrashReporterTest, UrlCarriesSubjectAndBodyAsQueryItems) {
    // Each of &, =, #, + and ? must be encoded, so the report text adds no query item and no
    // fragment.
    writeFile(crashPath("crash-1.log"), "Reason: a&cc=someone@else.example#x+y=z?\n");
    auto url = reporter->composeReportURL();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "mailto");
    EXPECT_EQ(url->path(), "support@example.com");
    QUrlQuery query(*url);
    // Exactly two items, subject then body. The decoded values must equal the email fields byte
    // for byte.
    ASSERT_EQ(query.queryItems().size(), 2);
    EXPECT_EQ(query.queryItems()[0].first, "subject");
    EXPECT_EQ(query.queryItems()[1].first, "body");
    auto email = reporter->composeReportEmail();
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded).toStdString(), email->subject);
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded).toStdString(), email->body);

    const QByteArray encoded = url->toEncoded();
    EXPECT_TRUE(
        encoded.startsWith("mailto:support@example.com?subject=Tessaphone%20Crash%20Report%20%E2%80%94%20v1.2&body="))
        << encoded.toStdString();
    EXPECT_FALSE(encoded.contains("&cc")) << "report text cannot add recipients";
    EXPECT_FALSE(encoded.contains('#'));
    EXPECT_FALSE(encoded.contains('+'));
}

TEST_F(CrashReporterTest, NoUrlWithoutAUsableSupportAddress) {
    writeFile(crashPath("crash-1.log"), "report\n");
    // These cover an empty address, a missing local part, a missing domain, two at signs, query
    // characters, a space and a trailing newline.
    for (const char* address : {"", "support", "@example.com", "support@", "a@b@c", "support@example.com?cc=x@y.z",
                                "support@example.com&body=x", "sup port@example.com", "support@example.com\n"}) {
        SCOPED_TRACE(address);
        CrashReporter::Options withAddress = options();
        withAddress.supportEmail = address;
        CrashReporter other(withAddress);
        platform::ScopedLogCapture capture;
        EXPECT_FALSE(other.composeReportURL());
        // An empty address logs a different message from one that is set but malformed.
        EXPECT_TRUE(capture.sink().contains(*address ? "is not a plain mail address" : "No support address is set"));
        int opened = 0;
        // sendReport refuses before the opener is called, and the report file stays unsent.
        EXPECT_FALSE(other.sendReport([&](const QUrl&) { return ++opened, true; }));
        EXPECT_EQ(opened, 0);
        EXPECT_TRUE(fs::exists(crashPath("crash-1.log")));
    }
}

TEST_F(CrashReporterTest, SupportAddressComesFromTheSettingsAndIsEmptyByDefault) {
    // Both formats point into the scratch folder, so the test neither reads nor writes the user's
    // real settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder.path()));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(folder.path()));
    writeFile(crashPath("crash-1.log"), "report\n");
    CrashReporter::Options fromSettings = options();
    // With no address in the options, the reporter falls back to the value read from the settings.
    fromSettings.supportEmail.reset();
    CrashReporter configured(fromSettings);

    // The address is empty while no value has been stored under the key.
    EXPECT_EQ(CrashReporter::supportEmail(), "");
    EXPECT_FALSE(configured.composeReportURL()) << "no address, no mail";

    QSettings(QStringLiteral("quillmere"), QStringLiteral("tessaphone"))
        .setValue(QStringLiteral("com.quillmere.tessaphone.supportEmail"), QStringLiteral("help@quillmere.example"));
    EXPECT_EQ(CrashReporter::supportEmail(), "help@quillmere.example");
    auto url = configured.composeReportURL();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path(), "help@quillmere.example");
}

TEST_F(CrashReporterTest, ReportsStayUnsentWhenNoMailApplicationOpened) {
    writeFile(crashPath("crash-1.log"), "report\n");
    writeFile(crashPath("crash-marker.log"), "CRASH:SIG:6\n");

    QUrl offered;
    {
        platform::ScopedLogCapture capture;
        // An opener that returns false makes sendReport return false and log the failure. It must
        // not move any file.
        EXPECT_FALSE(reporter->sendReport([&](const QUrl& url) { return offered = url, false; }));
        EXPECT_TRUE(capture.sink().contains("No application could open the crash report mail"));
    }
    // The URL that was offered is the same one composeReportURL builds.
    EXPECT_EQ(offered, *reporter->composeReportURL());
    EXPECT_EQ(reporter->unsentReportCount(), 2);
    EXPECT_FALSE(fs::exists(sentPath("crash-1.log")));

    // A successful open moves both files into sent/ unchanged, leaving nothing unsent.
    EXPECT_TRUE(reporter->sendReport([](const QUrl&) { return true; }));
    EXPECT_EQ(reporter->unsentReportCount(), 0);
    EXPECT_EQ(readFile(sentPath("crash-1.log")), "report\n");
    EXPECT_EQ(readFile(sentPath("crash-marker.log")), "CRASH:SIG:6\n");
}

TEST_F(CrashReporterTest, NamesTakenInSentGetNumberedCopies) {
    // Three rounds send the same two names. Later copies get -2 and -3 before .log, and the first
    // copy is kept.
    for (const char* line : {"CRASH:SIG:11\n", "CRASH:SIG:6\n", "CRASH:SIG:8\n"}) {
        writeFile(crashPath("crash-marker.log"), line);
        writeFile(crashPath("crash-same.log"), line);
        ASSERT_TRUE(reporter->hasUnsentReports());
        reporter->markReportsSent();
        EXPECT_FALSE(reporter->hasUnsentReports()) << "the offer goes away after every send";
    }
    // '-' sorts before '.', so the numbered copies come before the plain name.
    EXPECT_EQ(namesIn(reporter->logDir() + "/sent"),
              (std::vector<std::string>{"crash-marker-2.log", "crash-marker-3.log", "crash-marker.log", "crash-same-2.log",
                                        "crash-same-3.log", "crash-same.log"}));
    EXPECT_EQ(readFile(sentPath("crash-marker.log")), "CRASH:SIG:11\n") << "nothing sent earlier is replaced";
    EXPECT_EQ(readFile(sentPath("crash-marker-3.log")), "CRASH:SIG:8\n");
}

// Installing in this process changes its signal dispositions and terminate handler; put them back.
class InstalledCrashReporterTest : public CrashReporterTest {
protected:
    // The six fatal signals' dispositions and the terminate handler are saved before the test and
    // put back afterwards, so later tests in this process keep the defaults.
    void SetUp() override {
        for (std::size_t i = 0; i < std::size(fatalSignalNumbers); ++i)
            ::sigaction(fatalSignalNumbers[i], nullptr, &saved[i]);
        savedTerminate = std::get_terminate();
    }
    void TearDown() override {
        for (std::size_t i = 0; i < std::size(fatalSignalNumbers); ++i)
            ::sigaction(fatalSignalNumbers[i], &saved[i], nullptr);
        std::set_terminate(savedTerminate);
    }
    // These are the same six signals the death test raises.
    static constexpr int fatalSignalNumbers[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGTRAP};
    struct sigaction saved[std::size(fatalSignalNumbers)]{};
    std::terminate_handler savedTerminate = nullptr;
};

TEST_F(InstalledCrashReporterTest, InstallOpensAnEmptyMarkerAndLogsTheLaunch) {
    // install creates an empty 0600 marker, writes the launch line, installs handleSignal for each
    // fatal signal, and replaces the terminate handler.
    reporter->install();
    EXPECT_TRUE(fs::exists(crashPath("crash-marker.log")));
    EXPECT_EQ(fs::file_size(crashPath("crash-marker.log")), 0u);
    EXPECT_EQ(permissionBits(crashPath("crash-marker.log")), 0600u);
    EXPECT_FALSE(reporter->hasUnsentReports()) << "nothing has crashed yet";
    EXPECT_EQ(readFile(reporter->activityLog().path()),
              "[2026-01-05T10:20:30Z] \U0001F7E2 Tessaphone launched \u2014 crash reporter installed\n");
    EXPECT_EQ(permissionBits(reporter->activityLog().path()), 0600u);

    for (int signal : fatalSignalNumbers) {
        struct sigaction current {};
        ::sigaction(signal, nullptr, &current);
        // Compared as a plain handler pointer; the expectation requires install to set sa_handler
        // for each signal to handleSignal.
        EXPECT_EQ(current.sa_handler, &CrashReporter::handleSignal) << "signal " << signal;
    }
    EXPECT_NE(std::get_terminate(), savedTerminate);
}

}  // namespace
}  // namespace tessaphone::crash
