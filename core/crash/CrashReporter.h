#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QUrl>

#include "crash/ActivityLog.h"
#include "platform/Clock.h"

namespace tessaphone::crash {

// Records the program's own crashes so that the user can mail them to the maker.
//
// Folder layout below the state folder ($XDG_STATE_HOME/Tessaphone, by default
// ~/.local/state/Tessaphone): "activity.log" (+ ".old"), and "crashes/" holding
// "crash-marker.log" (one "CRASH:SIG:<n>" line per fatal signal), one
// "crash-<UTC time>.log" per uncaught exception and "sent/" for reports already mailed.
//
// The shell installs the shared instance once at start, asks `hasUnsentReports` to decide
// whether to offer a report, and sends it with `sendReport`, which composes the mailto URL,
// hands it to the caller's opener and marks the reports sent only if the opener succeeded.
class CrashReporter {
public:
    struct Options {
        // The state folder; empty means $XDG_STATE_HOME/Tessaphone (default ~/.local/state/Tessaphone).
        std::string stateDir;
        // Wall time for timestamps; the system clock when null.
        std::shared_ptr<const platform::Clock> clock;
        // The application's version and build; the application's version when absent, else "?".
        std::optional<std::string> shortVersion;
        std::optional<std::string> buildVersion;
        // The running operating system as shown in reports; the system's own description when absent.
        std::optional<std::string> osVersion;
        // The support address; the stored setting when absent.
        std::optional<std::string> supportEmail;
    };

    struct UncaughtException {
        std::string name;
        std::optional<std::string> reason;
        std::vector<std::string> callStack;
    };

    struct ReportEmail {
        std::string subject;
        std::string body;
    };

    // The setting that holds the support address (empty by default).
    static constexpr const char* supportEmailKey = "com.quillmere.tessaphone.supportEmail";
    // Mail handlers refuse or truncate very long mailto URLs; the body is kept within this
    // many bytes of UTF-8 before percent-encoding.
    static constexpr std::size_t maxMailBodyBytes = 8000;

    // The process-wide instance, created on first use over the default folder.
    static CrashReporter& shared();

    explicit CrashReporter(Options options = {});
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    // Opens the crash marker, installs the fatal-signal and uncaught-exception handlers
    // and writes the launch line. Meant to be called once, before any window exists.
    void install();

    // The version and build that reports and the mail name; set by the shell at start.
    void setVersions(std::optional<std::string> shortVersion, std::optional<std::string> buildVersion);

    bool hasUnsentReports() const;
    int unsentReportCount() const;

    std::optional<ReportEmail> composeReportEmail() const;
    // A mailto URL to the support address with subject and body; absent when there is no
    // report, no support address or no valid URL.
    std::optional<QUrl> composeReportURL() const;
    // Moves every crash file into "sent"; a name already taken there gets a numbered one.
    void markReportsSent();
    // Composes the URL, hands it to `openURL` and marks the reports sent only when it
    // returns true. Returns whether the reports were marked sent.
    bool sendReport(const std::function<bool(const QUrl&)>& openURL);

    // The stored support address (the setting under `supportEmailKey`), empty when unset.
    static std::string supportEmail();

    // The fatal-signal handler: appends "CRASH:SIG:<n>\n" to the marker with one write(2),
    // then ends the process through the signal's default action.
    static void handleSignal(int signal);
    void handleException(const UncaughtException& exception);
    void writeCrashReport(const std::string& report);
    std::string formatReport(const std::string& type, const std::string& reason,
                             const std::vector<std::string>& stack) const;
    void log(const std::string& message) const;

    const std::string& stateDir() const { return stateDir_; }
    const std::string& logDir() const { return logDir_; }
    const ActivityLog& activityLog() const { return activityLog_; }

    static constexpr const char* markerName = "crash-marker.log";

private:
    std::optional<std::vector<std::string>> crashFiles() const;
    bool isCrashFile(const std::string& name) const;
    std::string markerPath() const;
    std::string shortVersion() const;
    std::string buildVersion() const;
    std::string osVersion() const;
    std::string emailAddress() const;
    void reopenMarker();

    Options options_;
    std::string stateDir_;
    std::string logDir_;
    std::shared_ptr<const platform::Clock> clock_;
    ActivityLog activityLog_;
};

}  // namespace tessaphone::crash
