// Log.h first: Qt defines "emit" as a macro, which Log declares as a member name.
#include "platform/Log.h"

#include "crash/CrashReporter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <typeinfo>

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSettings>
#include <QStringDecoder>
#include <QSysInfo>

#include "crash/PosixWrite.h"
#include "crash/UtcTimestamp.h"

namespace tessaphone::crash {

namespace fs = std::filesystem;

namespace {

// Built on the first call and shared by every later caller.
const platform::Log& crashLog() {
    static const platform::Log log("crashReporter");
    return log;
}

// What the signal handler may touch: a lock-free descriptor and constant text, nothing that
// needs the object system or the allocator.
std::atomic<int> markerFd{-1};
// The signal handler reads markerFd; the build fails unless the atomic needs no lock, since a
// locking atomic could deadlock inside a handler.
static_assert(std::atomic<int>::is_always_lock_free);
constexpr char markerPrefix[] = "CRASH:SIG:";

// The reporter that onTerminate reports to; each install overwrites it, so the last reporter
// installed wins.
std::atomic<CrashReporter*> installedReporter{nullptr};
// The terminate handler that was in place before the first install; onTerminate calls it after
// reporting.
std::terminate_handler previousTerminate = nullptr;

// The signals whose handler install sets and whose marker lines markerLines formats ahead of time.
constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL, SIGTRAP};

// A stack overflow leaves no room on the faulting stack, so the handler runs on a stack of its
// own. Per thread: this gives one to the thread that installs the reporter (the main thread).
// The memory is never freed; the handler may need it until the process ends.
void giveThreadAnAlternateSignalStack() {
    stack_t current{};
    // A thread that already has an enabled alternate stack keeps it.
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    const std::size_t size = std::max<std::size_t>(SIGSTKSZ, 64 * 1024);
    void* memory = std::malloc(size);
    if (!memory) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = size;
    // Memory the system refused is freed; accepted memory stays allocated for good.
    if (::sigaltstack(&stack, nullptr) != 0) std::free(memory);
}

// Writes "CRASH:SIG:" + the number in decimal + "\n" into `line` (room for 32 bytes); returns the length.
// Only plain stores: it runs inside signal handlers.
constexpr std::size_t formatMarkerLine(int signal, char* line) {
    std::size_t length = 0;
    // sizeof counts the prefix's terminating NUL, so the loop stops one short and copies exactly
    // its 10 characters.
    for (; length + 1 < sizeof markerPrefix; ++length) line[length] = markerPrefix[length];
    // Negating in unsigned arithmetic also covers INT_MIN, whose magnitude doesn't fit in an int.
    unsigned int magnitude = signal < 0 ? 0u - static_cast<unsigned int>(signal) : static_cast<unsigned int>(signal);
    if (signal < 0) line[length++] = '-';
    char digits[12]{};
    std::size_t count = 0;
    // Digits come out least significant first and are copied back reversed, e.g. 135 is stored as
    // '5','3','1' and written as "135"; the do-while makes 0 write "0".
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) line[length++] = digits[--count];
    line[length++] = '\n';
    return length;
}

// The lines of the handled signals, formatted at compile time.
struct MarkerLine {
    // The signal number this line belongs to; handleSignal matches on it.
    int signal = 0;
    char text[32]{};
    std::size_t length = 0;
};
// Formatted at compile time so that a handled signal needs only a table lookup and one write, with
// no formatting in the handler.
constexpr auto markerLines = [] {
    std::array<MarkerLine, std::size(fatalSignals)> lines{};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i].signal = fatalSignals[i];
        lines[i].length = formatMarkerLine(fatalSignals[i], lines[i].text);
    }
    return lines;
}();
// For SIGSEGV, 11 on Linux, the line is "CRASH:SIG:11\n": 10 prefix bytes, two digits and a
// newline make 13.
static_assert(markerLines[0].length == 13 && markerLines[0].text[10] == '1' && markerLines[0].text[12] == '\n');

// 51 copies of the double horizontal line character U+2550, framing each report.
const std::string reportRule = [] {
    std::string rule;
    for (int i = 0; i < 51; ++i) rule += "\u2550";
    return rule;
}();

std::string demangle(const char* name) {
    int status = 0;
    // __cxa_demangle returns a malloc'd string; a nonzero status, as for a plain C name, means
    // none was made.
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // Any failure falls back to the input unchanged; freeing a null result is harmless.
    std::string result = status == 0 && readable ? readable : name;
    std::free(readable);
    return result;
}

// "binary(_ZN3foo3barEv+0x1c) [0x55…]" reads better as "binary(foo::bar()+0x1c) [0x55…]".
std::string readableFrame(const char* symbol) {
    std::string frame = symbol;
    auto open = frame.find('(');
    // Searching only from the '(' ignores any '+' in the binary's path before it.
    auto plus = frame.find('+', open == std::string::npos ? 0 : open);
    // Frames without '(' or '+', or with nothing between them such as "binary(+0x1c)", are
    // returned unchanged.
    if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return frame;
    std::string mangled = frame.substr(open + 1, plus - open - 1);
    return frame.substr(0, open + 1) + demangle(mangled.c_str()) + frame.substr(plus);
}

std::vector<std::string> currentCallStack() {
    void* frames[128];
    // At most the innermost 128 frames are captured; deeper stacks are cut.
    int count = ::backtrace(frames, 128);
    std::vector<std::string> stack;
    // backtrace_symbols returns one malloc'd block holding every string, so the single free below
    // releases all of them; if it fails, the stack comes back empty.
    char** symbols = ::backtrace_symbols(frames, count);
    if (!symbols) return stack;
    for (int i = 0; i < count; ++i) stack.push_back(readableFrame(symbols[i]));
    std::free(symbols);
    return stack;
}

std::optional<CrashReporter::UncaughtException> currentUncaughtException() {
    // Outside a handler or terminate with an active exception there is nothing to report.
    std::exception_ptr current = std::current_exception();
    if (!current) return std::nullopt;
    CrashReporter::UncaughtException exception;
    // The type is read from the runtime, so even non-std exceptions get a demangled name.
    const std::type_info* type = abi::__cxa_current_exception_type();
    exception.name = type ? demangle(type->name()) : "unknown exception";
    // Rethrowing recovers what() for std::exception types; any other thrown type keeps its name
    // and has no reason.
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& error) {
        exception.reason = error.what();
    } catch (...) {
    }
    exception.callStack = currentCallStack();
    return exception;
}

[[noreturn]] void onTerminate() {
    static std::atomic<bool> entered{false};
    // Only the first call reports; a terminate reached again, from the reporting itself or another
    // thread, goes straight on to the previous handler.
    if (!entered.exchange(true)) {
        if (CrashReporter* reporter = installedReporter.load()) {
            // Anything thrown while reporting is swallowed, so it can't re-enter terminate.
            try {
                if (auto exception = currentUncaughtException()) reporter->handleException(*exception);
            } catch (...) {
            }
        }
    }
    // The runtime's own handler prints the exception and aborts, as it would without us.
    if (previousTerminate) previousTerminate();
    // Reached when there is no previous handler, or if it returns.
    std::abort();
}

std::string homeDirectory() {
    // HOME first, then the password database entry for this user, and /tmp when both are unset or
    // empty.
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0') return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/tmp";
}

std::string defaultStateDir() {
    // XDG base directories ignore relative values.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return std::string(state) + "/Tessaphone";
    // E.g. XDG_STATE_HOME=/x gives "/x/Tessaphone"; unset, empty or relative values give
    // "$HOME/.local/state/Tessaphone".
    return homeDirectory() + "/.local/state/Tessaphone";
}

std::string runningSystem() {
    std::string system = QSysInfo::prettyProductName().toStdString();
    utsname names{};
    // Adds uname's system name, release and machine after Qt's product name, separated by ", ".
    if (::uname(&names) == 0) {
        std::string kernel = std::string(names.sysname) + " " + names.release + " " + names.machine;
        system = system.empty() ? kernel : system + ", " + kernel;
    }
    // Either part alone if the other is missing, and "?" if both are.
    return system.empty() ? "?" : system;
}

std::optional<std::string> readUtf8File(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // bad() marks a real read error; reaching end of file is expected here.
    if (file.bad()) return std::nullopt;
    // A stateless decoder checks the bytes as one complete UTF-8 text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // Invalid UTF-8 rejects the whole file; composeReportEmail then leaves that report out.
    if (decoder.hasError()) return std::nullopt;
    // The decoded text only served the check; the original bytes are returned.
    return bytes;
}

// The longest run of whole lines of `text` that fits in `limit` bytes.
std::string cutText(const std::string& text, std::size_t limit) {
    // Example: "ab\ncd\n" with limit 4 searches for '\n' at index 3 or earlier, finds index 2 and
    // returns "ab\n".
    if (text.size() <= limit) return text;
    if (limit == 0) return {};
    // Searching from limit - 1 keeps the newline itself within the limit; a first line longer than
    // the limit leaves nothing.
    auto lineEnd = text.rfind('\n', limit - 1);
    return lineEnd == std::string::npos ? std::string() : text.substr(0, lineEnd + 1);
}

// Rejects values that could change what the mailto URL means (further recipients, headers).
bool plausibleAddress(const std::string& address) {
    // 254 bytes is the upper bound accepted for the whole address.
    if (address.empty() || address.size() > 254) return false;
    auto at = address.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == address.size()) return false;
    // Exactly one '@', with text on both sides.
    if (address.find('@', at + 1) != std::string::npos) return false;
    for (unsigned char c : address) {
        // Only printable ASCII other than space.
        if (c <= 0x20 || c >= 0x7f) return false;
        // No character that separates or escapes parts of a URL, a mail header or a list of
        // recipients.
        if (std::strchr("?#&%/\\\"<>()[],;:", c)) return false;
    }
    return true;
}

// rename(2) that refuses to replace an existing destination.
bool moveWithoutReplacing(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE makes the kernel fail with EEXIST instead of replacing an existing target,
    // in the same single step as the rename.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // Only the flag being unsupported falls back to a link; EEXIST and every other error reach the
    // caller through errno.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without that flag: a hard link fails on an existing name just the same.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    return false;
}

}  // namespace

// Built with default Options: the default state folder, the system clock, the application's
// version and the stored support address.
CrashReporter& CrashReporter::shared() {
    // Never destroyed: a crash during static destruction must still find a live reporter.
    static CrashReporter* instance = new CrashReporter();
    return *instance;
}

// stateDir_ and logDir_ are derived from options_, and activityLog_ from clock_, so the members
// must stay declared in this order.
CrashReporter::CrashReporter(Options options)
    : options_(std::move(options)),
      stateDir_(options_.stateDir.empty() ? defaultStateDir() : options_.stateDir),
      logDir_(stateDir_ + "/crashes"),
      clock_(options_.clock ? options_.clock : std::make_shared<platform::SystemClock>()),
      activityLog_(stateDir_ + "/activity.log", clock_) {
    std::error_code error;
    // A folder that can't be created isn't reported here; the opens that need it fail and handle
    // that themselves.
    fs::create_directories(logDir_, error);
}

std::string CrashReporter::markerPath() const { return logDir_ + "/" + markerName; }

void CrashReporter::install() {
    // The marker stays open for the rest of the process, so the signal handler needs nothing but
    // write(2).
    int fd = ::open(markerPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        crashLog().error("Failed to open crash marker %s: %s", markerPath().c_str(), std::strerror(errno));
        // On failure a descriptor from an earlier install is closed, so signals record nothing
        // rather than write to a previous file.
        int previous = markerFd.exchange(-1);
        if (previous >= 0) ::close(previous);
    } else if (int current = markerFd.load(); current >= 0) {
        // Installed before: keep the descriptor number the handler reads, point it at the new file.
        ::dup3(fd, current, O_CLOEXEC);
        ::close(fd);
    } else {
        markerFd.store(fd);
    }
    // Set before the handlers go in, so that onTerminate finds this reporter as soon as it can
    // run.
    installedReporter.store(this);

    // Only the calling thread gets the alternate stack; other threads' signal stacks are
    // untouched.
    giveThreadAnAlternateSignalStack();
    struct sigaction action {};
    action.sa_handler = &CrashReporter::handleSignal;
    sigemptyset(&action.sa_mask);
    // SA_ONSTACK runs the handler on the alternate stack; no SA_RESETHAND, because handleSignal
    // restores the default action itself.
    action.sa_flags = SA_ONSTACK;
    for (int signal : fatalSignals) ::sigaction(signal, &action, nullptr);

    // Installing twice must not record onTerminate as its own predecessor, or it would call
    // itself.
    std::terminate_handler previous = std::set_terminate(&onTerminate);
    if (previous != &onTerminate) previousTerminate = previous;

    // The launch line goes to the activity log.
    log("\U0001F7E2 Tessaphone launched \u2014 crash reporter installed\n");
}

void CrashReporter::handleSignal(int signal) {
    // errno is put back before the signal is raised again, leaving it as the interrupted code had
    // it.
    const int savedErrno = errno;
    // Relaxed ordering is enough: only the descriptor number is read, and nothing else is
    // published through it.
    const int fd = markerFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const char* text = nullptr;
        std::size_t length = 0;
        // A linear scan of the constant table; no allocation or locking.
        for (const MarkerLine& known : markerLines) {
            if (known.signal == signal) {
                text = known.text;
                length = known.length;
            }
        }
        // Any other number is formatted on the handler's own stack, so that two threads
        // faulting at once cannot mix their lines.
        char line[32];
        if (!text) {
            length = formatMarkerLine(signal, line);
            text = line;
        }
        // The result is checked only so that it isn't silently discarded.
        if (::write(fd, text, length) < 0) {
            // Nothing more can be done inside a fatal signal.
        }
    }
    ::signal(signal, SIG_DFL);
    // With the default action restored just before, raising the signal again ends the process as
    // that signal normally would, after the marker line is written.
    errno = savedErrno;
    ::raise(signal);
}

void CrashReporter::handleException(const UncaughtException& exception) {
    // E.g. a std::runtime_error with what() "boom" gives "std::runtime_error: boom"; a missing
    // reason reads "unknown".
    std::string reason = exception.name + ": " + (exception.reason ? *exception.reason : std::string("unknown"));
    writeCrashReport(formatReport("EXCEPTION", reason, exception.callStack));
}

void CrashReporter::writeCrashReport(const std::string& report) {
    std::string stamp = utcTimestamp(clock_->wallNow());
    // Colons are replaced so that the time can be part of a file name.
    for (char& c : stamp)
        if (c == ':') c = '-';
    const std::string path = logDir_ + "/crash-" + stamp + ".log";
    // Two reports with the same timestamp share a file name; O_TRUNC lets the later one replace
    // the earlier.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);  // a replaced file keeps its old mode otherwise
        writeAll(fd, report);
        ::close(fd);
    }
    // The report also goes to the activity log, even when its own file couldn't be written.
    log("\U0001F534 CRASH: " + report + "\n");
}

std::string CrashReporter::formatReport(const std::string& type, const std::string& reason,
                                        const std::vector<std::string>& stack) const {
    std::string text;
    text += reportRule + "\n";
    text += "Tessaphone Crash Report\n";
    text += reportRule + "\n";
    text += "Timestamp: " + utcTimestamp(clock_->wallNow()) + "\n";
    text += "App Version: " + shortVersion() + " (" + buildVersion() + ")\n";
    text += "OS: " + osVersion() + "\n";
    text += "Type: " + type + "\n";
    text += "Reason: " + reason + "\n";
    text += "\n";
    text += "Call Stack:\n";
    // Frames are numbered from 0, the innermost frame first.
    for (std::size_t i = 0; i < stack.size(); ++i) text += "  " + std::to_string(i) + ": " + stack[i] + "\n";
    text += "\n";
    text += reportRule + "\n";
    return text;
}

void CrashReporter::log(const std::string& message) const { activityLog_.write(message); }

bool CrashReporter::isCrashFile(const std::string& name) const {
    // Both exception reports and the marker match this pattern; subfolders such as "sent" don't.
    if (!name.starts_with("crash-") || !name.ends_with(".log")) return false;
    if (name != markerName) return true;
    // The marker is created empty at every start; only a recorded signal makes it a report.
    struct stat info {};
    // The marker is checked at its own path, which is this same name in logDir_.
    return ::stat(markerPath().c_str(), &info) == 0 && info.st_size > 0;
}

std::optional<std::vector<std::string>> CrashReporter::crashFiles() const {
    std::error_code error;
    fs::directory_iterator entries(logDir_, error);
    // An error opening the folder or stepping through it gives nullopt, never a partial list.
    if (error) return std::nullopt;
    std::vector<std::string> names;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) return std::nullopt;
        std::string name = entries->path().filename().string();
        if (isCrashFile(name)) names.push_back(std::move(name));
    }
    // Sorted by name; composeReportEmail takes the last three of this order.
    std::sort(names.begin(), names.end());
    return names;
}

bool CrashReporter::hasUnsentReports() const { return unsentReportCount() > 0; }

int CrashReporter::unsentReportCount() const {
    auto files = crashFiles();
    // A folder that can't be read counts as no reports.
    return files ? static_cast<int>(files->size()) : 0;
}

std::string CrashReporter::shortVersion() const {
    // An explicit version wins over the application's, even when it is empty.
    if (options_.shortVersion) return *options_.shortVersion;
    std::string version = QCoreApplication::applicationVersion().toStdString();
    return version.empty() ? "?" : version;
}

void CrashReporter::setVersions(std::optional<std::string> shortVersion, std::optional<std::string> buildVersion) {
    // Passing nullopt brings the fallbacks back.
    options_.shortVersion = std::move(shortVersion);
    options_.buildVersion = std::move(buildVersion);
}

std::string CrashReporter::buildVersion() const { return options_.buildVersion.value_or("?"); }

std::string CrashReporter::osVersion() const {
    if (options_.osVersion) return *options_.osVersion;
    // Computed once per process and shared by every instance.
    static const std::string system = runningSystem();
    return system;
}

std::string CrashReporter::supportEmail() {
    QSettings settings(QStringLiteral("quillmere"), QStringLiteral("tessaphone"));
    // Read fresh from the settings on each call, with surrounding whitespace trimmed.
    return settings.value(QString::fromLatin1(supportEmailKey)).toString().trimmed().toStdString();
}

std::string CrashReporter::emailAddress() const { return options_.supportEmail ? *options_.supportEmail : supportEmail(); }

std::optional<CrashReporter::ReportEmail> CrashReporter::composeReportEmail() const {
    auto files = crashFiles();
    // No readable folder or no crash files means no mail.
    if (!files || files->empty()) return std::nullopt;

    ReportEmail email;
    email.subject = "Tessaphone Crash Report \u2014 v" + shortVersion();

    std::string head;
    head += "Hi Quillmere,\n";
    head += "\n";
    head += "Tessaphone encountered a crash. Here are the details:\n";
    head += "\n";
    head += "App Version: " + shortVersion() + "\n";
    head += "OS: " + osVersion() + "\n";
    head += "Reports: " + std::to_string(files->size()) + "\n";
    const std::string tail = "\n[Additional context: describe what you were doing when the crash happened]\n";

    struct Section {
        std::string name;
        std::string content;
    };
    std::vector<Section> sections;
    // Only the last three names are read, e.g. five files give indices 2, 3 and 4; the "Reports:"
    // line still counts every file.
    std::size_t first = files->size() > 3 ? files->size() - 3 : 0;
    for (std::size_t i = first; i < files->size(); ++i) {
        const std::string& name = (*files)[i];
        // Files that can't be read or aren't valid UTF-8 get no section.
        if (auto content = readUtf8File(logDir_ + "/" + name)) sections.push_back({name, std::move(*content)});
    }

    // Whole reports can be long; the newest reports get the room first, older ones are cut.
    // Every older section keeps room for at least its note.
    auto noteFor = [](const Section& section) {
        return "[Cut to keep the mail short: " + std::to_string(section.content.size()) + " bytes in the whole report]";
    };
    // Counts the fixed text: head, tail, each section's header and the newline after each
    // section's content.
    std::size_t used = head.size() + tail.size();
    for (const auto& section : sections) used += std::string("\n--- " + section.name + " ---\n").size() + 1;
    // room is what the section contents may share; 0 when the fixed text alone is at the limit.
    std::size_t room = used < maxMailBodyBytes ? maxMailBodyBytes - used : 0;
    // reserveBefore[i] is what the notes of sections 0 to i-1 need, each note plus one byte, if
    // all of them are cut; reserveBefore[0] is 0.
    std::vector<std::size_t> reserveBefore(sections.size() + 1, 0);
    for (std::size_t i = 0; i < sections.size(); ++i)
        reserveBefore[i + 1] = reserveBefore[i] + noteFor(sections[i]).size() + 1;
    // From the last section back: room 7500 with a 60-byte reservation for the older one lets a
    // 6000-byte newest report fit (7440 available), leaving 1500; an older 3000-byte report then
    // sees 1500 and is cut.
    for (std::size_t i = sections.size(); i-- > 0;) {
        Section& section = sections[i];
        const std::size_t reserved = reserveBefore[i];
        const std::size_t available = room > reserved ? room - reserved : 0;
        if (section.content.size() <= available) {
            room -= section.content.size();
            continue;
        }
        std::string note = noteFor(section);
        // Continuing that example with a 59-byte note: 1500 - 59 - 1 leaves 1440 bytes of content.
        std::size_t keep = available > note.size() + 1 ? available - note.size() - 1 : 0;
        // Only whole lines are kept, so the kept part may be shorter than keep; a first line
        // longer than keep leaves the note alone.
        std::string kept = cutText(section.content, keep);
        section.content = kept + note;
        // room is clamped at zero, so older sections then get no more than their reservations.
        room = room > section.content.size() ? room - section.content.size() : 0;
    }

    email.body = head;
    for (const auto& section : sections) email.body += "\n--- " + section.name + " ---\n" + section.content + "\n";
    email.body += tail;
    return email;
}

std::optional<QUrl> CrashReporter::composeReportURL() const {
    auto email = composeReportEmail();
    if (!email) return std::nullopt;
    const std::string address = emailAddress();
    if (address.empty()) {
        crashLog().info("No support address is set; no crash report mail composed");
        return std::nullopt;
    }
    if (!plausibleAddress(address)) {
        crashLog().error("Support address \"%s\" is not a plain mail address; no crash report mail composed",
                         address.c_str());
        return std::nullopt;
    }
    auto encode = [](const std::string& text) {
        // Every byte outside the unreserved set is percent-encoded, so '&', '=' or '#' in the text
        // can't split the query.
        return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(text)));
    };
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // DecodedMode takes the address literally; plausibleAddress has already excluded characters
    // with a meaning in URLs.
    url.setPath(QString::fromStdString(address), QUrl::DecodedMode);
    // The query is already encoded, so it is set as it stands; anything that doesn't form a valid
    // URL is caught by isValid below.
    url.setQuery(QStringLiteral("subject=") + encode(email->subject) + QStringLiteral("&body=") + encode(email->body),
                 QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

void CrashReporter::markReportsSent() {
    const std::string sentDir = logDir_ + "/sent";
    std::error_code error;
    // Errors are ignored here; a missing "sent" folder shows up as failed moves below.
    fs::create_directories(sentDir, error);
    auto files = crashFiles();
    if (!files) return;
    for (const auto& name : *files) {
        const std::string from = logDir_ + "/" + name;
        // Drops ".log", which every name from crashFiles ends with.
        const std::string stem = name.substr(0, name.size() - 4);
        bool moved = false;
        // A name already used in "sent" (the marker of an earlier run) gets a number.
        for (int copy = 1; copy <= 10000 && !moved; ++copy) {
            // E.g. "crash-marker.log" goes to "sent/crash-marker.log", or if that is taken to
            // "crash-marker-2.log", then "-3" and so on, up to 10000 tries.
            std::string target = sentDir + "/" + (copy == 1 ? name : stem + "-" + std::to_string(copy) + ".log");
            if (moveWithoutReplacing(from, target)) {
                moved = true;
            } else if (errno != EEXIST) {
                // Any error other than a taken name ends the tries for this file.
                break;
            }
        }
        // A file that can't be moved stays where it is and is offered again next time.
        if (!moved) {
            crashLog().error("Failed to move crash file %s to %s: %s", name.c_str(), sentDir.c_str(), std::strerror(errno));
            continue;
        }
        // Only after the marker itself has moved: until then the open descriptor still points at
        // the moved file.
        if (name == markerName) reopenMarker();
    }
}

void CrashReporter::reopenMarker() {
    // The running process's marker went to "sent" with the others; signals from now on must
    // land in a fresh marker in the crash folder.
    if (installedReporter.load() != this) return;
    // No descriptor means install never opened one; signals record nothing then, and nothing is
    // reopened.
    const int current = markerFd.load();
    if (current < 0) return;
    int fresh = ::open(markerPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fresh < 0) {
        crashLog().error("Failed to reopen crash marker %s: %s", markerPath().c_str(), std::strerror(errno));
        return;
    }
    // dup3 swaps the file under the same descriptor number in one step, so the signal
    // handler never sees a closed or reused descriptor.
    ::dup3(fresh, current, O_CLOEXEC);
    ::close(fresh);
}

bool CrashReporter::sendReport(const std::function<bool(const QUrl&)>& openURL) {
    auto url = composeReportURL();
    // A missing URL or a null opener counts as failure; nothing is marked sent.
    if (!url || !openURL) return false;
    if (!openURL(*url)) {
        crashLog().error("No application could open the crash report mail; the reports stay unsent");
        return false;
    }
    // The reports count as sent once the opener succeeds, whether or not the mail is actually sent
    // afterwards.
    markReportsSent();
    return true;
}

}  // namespace tessaphone::crash
