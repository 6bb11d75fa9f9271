/*
 * Reads facts about processes from a proc-style directory tree whose root is set at construction,
 * so every path has the form root/<pid>/<leaf>. Each reader loads one small file through
 * readSmallFile and parses it with plain string operations and from_chars. Missing, unreadable or
 * malformed input becomes an empty optional, an empty vector or false. The stat-based readers
 * share statFields, which splits the fields after the command name. taskInfo scales clock ticks
 * and pages by the two factors fixed in the constructor, and unitApplicationIDs pulls application
 * ids out of systemd unit names in the cgroup file.
 */
#include "platform/linux/ProcReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tessaphone::platform {

namespace {

// Upper bound on the bytes taken from one file. Anything past 64 KiB is dropped, so a very long
// cmdline loses its tail.
constexpr std::size_t kMaxProcFileBytes = 64 * 1024;

// Reads at most kMaxProcFileBytes in a single read call. A file shorter than the buffer sets eof
// and fail but not bad, so only a real read error gives nullopt. gcount then trims the buffer to
// what arrived: a 12-byte comm file yields a 12-character string.
std::optional<std::string> readSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(kMaxProcFileBytes, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    if (in.bad()) return std::nullopt;
    text.resize(std::size_t(in.gcount()));
    return text;
}

// Accepts a string only when from_chars consumes all of it. "42" gives 42, while "", "42\n" and
// "4x" give nullopt.
template <typename Number>
std::optional<Number> parseNumber(const std::string& text) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Value of one hexadecimal digit in either case, or -1 for any other character.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// systemd escapes characters of unit names as \xNN ("-" inside an id becomes \x2d).
std::string unescapeUnitName(const std::string& text) {
    // Each \xNN whose two digits are hex becomes the single byte NN, and everything else is copied
    // unchanged. So "a\x2db" becomes "a-b", while a backslash not followed by x and two hex digits
    // stays as it is.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The test i + 3 < size guarantees that both digits lie inside the string before they are
        // read.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hexDigit(text[i + 2]) >= 0 &&
            hexDigit(text[i + 3]) >= 0) {
            out.push_back(char(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3])));
            // Together with the loop's ++i, this skips all four characters of the escape.
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// True only for a nonempty run of hex digits: "1234" and "2f" pass, while "" and "Terminal" do
// not.
bool isAllDigitsOrHex(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return hexDigit(c) >= 0; });
}

}  // namespace

// A positive argument wins; otherwise sysconf supplies the value.
ProcReader::ProcReader(std::string root, long clockTicksPerSecond, long pageSize)
    : root_(std::move(root)),
      clockTicksPerSecond_(clockTicksPerSecond > 0 ? clockTicksPerSecond : sysconf(_SC_CLK_TCK)),
      pageSize_(pageSize > 0 ? pageSize : sysconf(_SC_PAGESIZE)) {
    // sysconf returns -1 when it cannot tell. These fallbacks keep both scale factors positive,
    // which the division in taskInfo relies on.
    if (clockTicksPerSecond_ <= 0) clockTicksPerSecond_ = 100;
    if (pageSize_ <= 0) pageSize_ = 4096;
}

// For example, root "/proc", pid 42 and leaf "stat" give "/proc/42/stat".
std::string ProcReader::path(ProcessID pid, const char* leaf) const {
    // The id is a number, so the path cannot leave the root.
    return root_ + "/" + std::to_string(pid) + "/" + leaf;
}

std::vector<ProcessID> ProcReader::pids() const {
    std::vector<ProcessID> result;
    std::error_code error;
    // Passing error_code makes a missing root or a failed step end the scan with whatever was
    // gathered, instead of throwing.
    for (std::filesystem::directory_iterator it(root_, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        // Non-numeric entries such as "self" fail parseNumber and "0" fails the positive test, so
        // only process directories remain.
        if (auto pid = parseNumber<ProcessID>(name); pid && *pid > 0) result.push_back(*pid);
    }
    // Directory order is unspecified; sorting gives ascending ids.
    std::sort(result.begin(), result.end());
    return result;
}

std::optional<std::string> ProcReader::shortName(ProcessID pid) const {
    if (pid <= 0) return std::nullopt;
    auto text = readSmallFile(path(pid, "comm"));
    if (!text) return std::nullopt;
    // comm ends in a newline. Cutting there and then at any NUL leaves just the name, and an empty
    // result counts as no name.
    if (auto newline = text->find('\n'); newline != std::string::npos) text->resize(newline);
    if (auto zero = text->find('\0'); zero != std::string::npos) text->resize(zero);
    if (text->empty()) return std::nullopt;
    return text;
}

std::optional<std::string> ProcReader::executablePath(ProcessID pid) const {
    if (pid <= 0) return std::nullopt;
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink(path(pid, "exe"), error);
    if (error || target.empty()) return std::nullopt;
    std::string text = target.string();
    // The suffix is removed only when something precedes it, so a target that is exactly "
    // (deleted)" is returned unchanged.
    const std::string deleted = " (deleted)";
    if (text.size() > deleted.size() && text.compare(text.size() - deleted.size(), deleted.size(), deleted) == 0)
        text.resize(text.size() - deleted.size());
    return text;
}

std::optional<std::vector<std::string>> ProcReader::statFields(ProcessID pid) const {
    if (pid <= 0) return std::nullopt;
    auto text = readSmallFile(path(pid, "stat"));
    if (!text) return std::nullopt;
    // "pid (comm) state ppid …": the name may itself hold spaces and parentheses, so the fields
    // start after the last closing parenthesis.
    auto close = text->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    // For "7 (a (b) c) S 1 …" the text after the last ')' splits into "S", "1", …; whitespace of
    // any kind separates fields.
    std::istringstream rest(text->substr(close + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

bool ProcReader::runs(ProcessID pid) const {
    auto fields = statFields(pid);
    // A process without a readable stat, or with an empty one, counts as not running; Z, X and x
    // are the zombie and dead states.
    if (!fields || fields->empty()) return false;
    const std::string& state = (*fields)[0];  // field 3
    return state != "Z" && state != "X" && state != "x";
}

std::optional<ProcessID> ProcReader::parentPID(ProcessID pid) const {
    auto fields = statFields(pid);
    // Needs both the state and ppid fields. A non-numeric ppid gives nullopt through parseNumber.
    if (!fields || fields->size() < 2) return std::nullopt;
    return parseNumber<ProcessID>((*fields)[1]);  // field 4
}

std::optional<ProcessTaskInfo> ProcReader::taskInfo(ProcessID pid) const {
    auto fields = statFields(pid);
    // Fields 14 and 15 (utime, stime), 20 (num_threads), 23 (vsize) and 24 (rss) of stat.
    if (!fields || fields->size() < 22) return std::nullopt;
    // Maps a stat field number to its index in fields, whose index 0 is field 3. Field 14 is index
    // 11, and field 23 is index 20.
    auto field = [&](int number) { return parseNumber<std::uint64_t>((*fields)[std::size_t(number - 3)]); };
    auto utime = field(14), stime = field(15), threads = field(20), vsize = field(23);
    // rss is parsed as a signed number, so a negative count still parses and is handled below.
    auto rss = parseNumber<std::int64_t>((*fields)[24 - 3]);
    if (!utime || !stime || !threads || !vsize || !rss) return std::nullopt;
    // At 100 ticks per second each tick is 10,000,000 ns, so a utime of 250 becomes 2,500,000,000
    // ns.
    const std::uint64_t nanosecondsPerTick = 1'000'000'000ull / std::uint64_t(clockTicksPerSecond_);
    ProcessTaskInfo info;
    info.totalUserNanoseconds = *utime * nanosecondsPerTick;
    info.totalSystemNanoseconds = *stime * nanosecondsPerTick;
    // The thread count is narrowed to 32 bits.
    info.threadCount = std::uint32_t(*threads);
    info.virtualBytes = *vsize;
    // rss counts pages: 1000 pages of 4096 bytes give 4,096,000 bytes, and a zero or negative
    // count gives 0.
    info.residentBytes = *rss > 0 ? std::uint64_t(*rss) * std::uint64_t(pageSize_) : 0;
    return info;
}

std::vector<std::string> ProcReader::commandLine(ProcessID pid) const {
    std::vector<std::string> args;
    if (pid <= 0) return args;
    auto text = readSmallFile(path(pid, "cmdline"));
    if (!text) return args;
    std::size_t start = 0;
    // Splits at NULs. "a\0b\0" gives "a" and "b", because start reaches the end right after the
    // final NUL; "a\0\0b" gives an empty middle argument, and an empty file gives none.
    while (start < text->size()) {
        std::size_t end = text->find('\0', start);
        if (end == std::string::npos) end = text->size();
        args.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    return args;
}

std::vector<std::string> ProcReader::unitApplicationIDs(ProcessID pid) const {
    std::vector<std::string> ids;
    if (pid <= 0) return ids;
    auto text = readSmallFile(path(pid, "cgroup"));
    if (!text) return ids;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        // "0::/user.slice/…/app.slice/app-gnome-org.gnome.Terminal-1234.scope"
        auto colon = line.find("::");
        // cgroup v2 lines read "0::path"; other lines take the text after their last colon. A line
        // with no colon at all wraps npos + 1 to 0 and keeps the whole line.
        std::string cgroupPath = colon == std::string::npos ? line.substr(line.rfind(':') + 1) : line.substr(colon + 2);
        std::istringstream parts(cgroupPath);
        for (std::string unit; std::getline(parts, unit, '/');) {
            // Only path components that start with "app-" are considered as units.
            if (unit.rfind("app-", 0) != 0) continue;
            std::string body;
            if (unit.size() > 6 && unit.compare(unit.size() - 6, 6, ".scope") == 0) {
                // Strips "app-" and ".scope": "app-gnome-org.gnome.Terminal-1234.scope" gives
                // "gnome-org.gnome.Terminal-1234", and the hex-suffix test then cuts this to
                // "gnome-org.gnome.Terminal".
                body = unit.substr(4, unit.size() - 10);
                // A scope ends in "-<random>".
                auto dash = body.rfind('-');
                if (dash != std::string::npos && isAllDigitsOrHex(body.substr(dash + 1))) body.resize(dash);
            } else if (unit.size() > 8 && unit.compare(unit.size() - 8, 8, ".service") == 0) {
                body = unit.substr(4, unit.size() - 12);
                if (auto at = body.find('@'); at != std::string::npos) body.resize(at);
            } else {
                continue;
            }
            if (body.empty()) continue;
            // With a launcher prefix ("gnome-", "flatpak-", "kde-") the id follows the first dash.
            if (auto dash = body.find('-'); dash != std::string::npos && dash + 1 < body.size())
                ids.push_back(unescapeUnitName(body.substr(dash + 1)));
            ids.push_back(unescapeUnitName(body));
        }
    }
    return ids;
}

}  // namespace tessaphone::platform
