/*
 * Builds and queries the index of installed applications. read() clears everything, then scan()
 * walks each data directory's applications folder in order, stamps every folder it lists, parses
 * each .desktop file and files each kept entry into lookup maps. refreshIfChanged() compares fresh
 * stamps with the recorded ones to decide whether to read again, and match() gathers candidates
 * for one process from the lookups.
 */
#include "platform/linux/DesktopEntryIndex.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include <sys/stat.h>
#include <time.h>

namespace tessaphone::platform {

namespace {

constexpr std::size_t kMaxEntryBytes = 256 * 1024;
// Folders this many levels below applications are neither entered nor stamped.
constexpr int kMaxDepth = 8;

std::string lower(std::string text) {
    // The cast to unsigned char keeps std::tolower defined for the bytes of UTF-8 text, whose
    // values are above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// A process's short name holds at most this many bytes, so Exec binaries are also filed under
// their first 15 bytes: gnome-system-monitor under gnome-system-mo.
constexpr std::size_t kShortNameBytes = 15;

// Entry positions from every list of `lookup` that `keys` name, in entry order, each once.
std::vector<std::size_t> positions(const std::map<std::string, std::vector<std::size_t>>& lookup,
                                   const std::vector<std::string>& keys) {
    std::vector<std::size_t> found;
    for (const std::string& key : keys) {
        // Empty names are skipped, so a process field left empty matches nothing.
        if (key.empty()) continue;
        auto it = lookup.find(key);
        if (it != lookup.end()) found.insert(found.end(), it->second.begin(), it->second.end());
    }
    // Sorting and removing duplicates turns the joined lists into entry order with each position
    // once: lists 3,7 and 1,3 give 1,3,7.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

// Launchers and interpreters: an entry whose Exec starts one of these says nothing about which
// process is the application, so it is never matched by its binary.
bool isLauncher(const std::string& binary) {
    static const std::set<std::string> launchers{"sh",   "bash", "dash",     "zsh",        "env",       "flatpak",
                                                 "snap", "perl", "python",   "python3",    "ruby",      "java",
                                                 "gjs",  "node", "xdg-open", "gtk-launch", "kioclient5"};
    return launchers.count(binary) > 0;
}

std::optional<std::string> readEntryFile(const std::filesystem::path& path) {
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    if (error || size > kMaxEntryBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(std::size_t(size), '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // The read may return fewer bytes than file_size reported, for instance when the file shrank
    // in between, so the text is cut to what was actually read.
    text.resize(std::size_t(in.gcount()));
    return text;
}

}  // namespace

DesktopEntryIndex::Environment DesktopEntryIndex::processEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        // An unset variable gives nothing and a set but empty one an empty string; the callers
        // here treat both as absent.
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

std::vector<std::string> DesktopEntryIndex::dataDirectories(const Environment& environment) {
    std::vector<std::string> candidates;
    auto home = environment("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored and HOME is tried instead; when neither is absolute, no
    // user folder is added.
    if (home && !home->empty() && (*home)[0] == '/') {
        candidates.push_back(*home);
    } else if (auto homeDir = environment("HOME"); homeDir && !homeDir->empty() && (*homeDir)[0] == '/') {
        candidates.push_back(*homeDir + "/.local/share");
    }
    std::string dirs = environment("XDG_DATA_DIRS").value_or("");
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    std::size_t start = 0;
    // The <= lets the piece after the last colon be read too; empty and relative pieces are
    // dropped, so /a::rel:/b/ keeps /a and /b/.
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && dir[0] == '/') candidates.push_back(dir);
        start = end + 1;
    }
    std::vector<std::string> result;
    for (std::string dir : candidates) {
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        if (std::find(result.begin(), result.end(), dir) == result.end()) result.push_back(dir);
    }
    return result;
}

std::string DesktopEntryIndex::locale(const Environment& environment) {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (auto value = environment(name); value && !value->empty()) return *value;
    return {};
}

DesktopEntryIndex DesktopEntryIndex::load(const Environment& environment) {
    return DesktopEntryIndex(dataDirectories(environment), locale(environment));
}

DesktopEntryIndex::DesktopEntryIndex(const std::vector<std::string>& dataDirectories, const std::string& locale)
    : dataDirectories_(dataDirectories), locale_(locale) {
    read();
}

DesktopEntryIndex::FolderStamp DesktopEntryIndex::stamp(const std::string& path) {
    FolderStamp folder{path};
    struct stat info {};
    // stat follows symbolic links; anything but a directory, or a failed stat, is recorded as
    // absent with time 0.
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        folder.exists = true;
        folder.modifiedNanoseconds = std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    }
    return folder;
}

bool DesktopEntryIndex::refreshIfChanged() {
    // A folder that appeared or vanished changes exists, and a file added, removed or renamed
    // changes its folder's time, so either makes a fresh stamp differ from the recorded one.
    const bool changed = readTooSoon_ || std::any_of(folders_.begin(), folders_.end(), [](const FolderStamp& folder) {
                             return stamp(folder.path) != folder;
                         });
    if (changed) read();
    return changed;
}

void DesktopEntryIndex::read() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    entries_.clear();
    byLowerApplicationID_.clear();
    byID_.clear();
    byLowerWMClass_.clear();
    byExecBinary_.clear();
    byExecBinaryStart_.clear();
    folders_.clear();
    std::map<std::string, bool> seenIDs;
    // seenIDs spans all directories, so an id found in an earlier data directory hides the same id
    // in every later one.
    for (const std::string& dir : dataDirectories_) scan(dir + "/applications", seenIDs);
    // File systems keep times in coarse ticks: two changes within about a second of each other
    // may leave the same time, so a folder changed that recently is read again next time.
    const std::int64_t recent = (std::int64_t(now.tv_sec) - 2) * 1'000'000'000;
    // Example: with the clock at 1000 s, recent is 998 s, so a folder whose time is 999.5 s makes
    // the next refresh read again; the time was taken before the scan, so folders changed during
    // it count as recent.
    readTooSoon_ = std::any_of(folders_.begin(), folders_.end(),
                               [&](const FolderStamp& folder) { return folder.modifiedNanoseconds > recent; });
}

void DesktopEntryIndex::scan(const std::string& applicationsDirectory, std::map<std::string, bool>& seenIDs) {
    namespace fs = std::filesystem;
    // Each folder's time is taken before it is listed: an entry added in between is read now and
    // read again next time, never missed.
    folders_.push_back(stamp(applicationsDirectory));
    // A missing folder keeps its stamp, so a later refresh notices when it appears.
    if (!folders_.back().exists) return;
    std::error_code error;
    std::vector<fs::path> files;
    // Symbolic links to folders are not followed, so a loop cannot trap the scan.
    fs::recursive_directory_iterator it(applicationsDirectory, fs::directory_options::skip_permission_denied, error);
    // An error while listing ends the listing of this folder; the files found so far are still
    // read.
    for (fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        if (it.depth() >= kMaxDepth) it.disable_recursion_pending();
        const fs::path& path = it->path();
        std::error_code typeError;
        // is_directory follows links, so the is_symlink test keeps linked folders from being
        // stamped; a link to a regular .desktop file is still read, since is_regular_file follows
        // it.
        if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
            if (it.depth() < kMaxDepth) folders_.push_back(stamp(path.string()));
        } else if (path.extension() == ".desktop" && fs::is_regular_file(path, typeError)) {
            files.push_back(path);
        }
    }
    // Sorting makes the order of entries, and so which file wins an id shared within one folder
    // tree, independent of the order the directory lists them in.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        std::string relative = file.lexically_relative(applicationsDirectory).generic_string();
        // Subfolders join the id with dashes: kde/okular.desktop gives kde-okular.desktop.
        std::replace(relative.begin(), relative.end(), '/', '-');
        if (relative.empty() || seenIDs.count(relative)) continue;
        // The id is claimed before the file is read or parsed, so an unreadable, malformed or
        // hidden file still hides files of the same id in later directories.
        seenIDs[relative] = true;
        auto text = readEntryFile(file);
        if (!text) continue;
        auto entry = DesktopEntry::parse(*text, relative, locale_);
        if (!entry) continue;
        entry->path = file.string();
        entries_.push_back(std::move(*entry));
        addToLookups(entries_.size() - 1);
    }
}

void DesktopEntryIndex::addToLookups(std::size_t index) {
    const DesktopEntry& e = entries_[index];
    // emplace leaves an existing key alone, so for ids and lower-cased ids the earliest entry
    // keeps the key.
    byLowerApplicationID_.emplace(lower(e.applicationID()), index);
    byID_.emplace(e.desktopFileID, index);
    byID_.emplace(e.applicationID(), index);
    if (!e.startupWMClass.empty()) byLowerWMClass_[lower(e.startupWMClass)].push_back(index);
    // Launchers are left out of the Exec lookups only; their entries can still match by id or
    // StartupWMClass.
    if (!e.execBinary.empty() && !isLauncher(e.execBinary)) {
        byExecBinary_[e.execBinary].push_back(index);
        byExecBinaryStart_[e.execBinary.substr(0, kShortNameBytes)].push_back(index);
    }
}

const DesktopEntry* DesktopEntryIndex::find(const std::string& id) const {
    if (id.empty()) return nullptr;
    DesktopEntry probe;
    probe.desktopFileID = id;
    // applicationID strips .desktop from the probe, so both id forms reduce to one
    // case-insensitive key: ORG.Gnome.Terminal.desktop gives org.gnome.terminal.
    std::string key = lower(probe.applicationID());
    // An exact id first, then one that differs only in case.
    if (auto exact = byID_.find(id); exact != byID_.end()) return &entries_[exact->second];
    auto it = byLowerApplicationID_.find(key);
    return it == byLowerApplicationID_.end() ? nullptr : &entries_[it->second];
}

const DesktopEntry* DesktopEntryIndex::match(const ProcessIdentity& process) const {
    std::vector<const DesktopEntry*> candidates;
    // Candidates are gathered in step order: application ids as the process lists them, then
    // StartupWMClass, then Exec; one entry may appear more than once.
    for (const std::string& id : process.applicationIDs)
        if (const DesktopEntry* e = find(id)) candidates.push_back(e);

    // By StartupWMClass, compared without regard to (ASCII) case with any of the process's names.
    std::vector<std::string> names{lower(process.executableName), lower(process.argumentZeroName),
                                   lower(process.shortName)};
    for (const std::string& id : process.applicationIDs) names.push_back(lower(id));
    for (std::size_t index : positions(byLowerWMClass_, names)) candidates.push_back(&entries_[index]);
    // By the binary Exec starts: its file name, or the short name (the first 15 bytes) of it.
    std::vector<std::size_t> byExec = positions(byExecBinary_, {process.executableName, process.argumentZeroName});
    std::vector<std::size_t> byStart = positions(byExecBinaryStart_, {process.shortName});
    // Full names and short-name prefixes are merged into one list in entry order, so neither kind
    // ranks above the other.
    byExec.insert(byExec.end(), byStart.begin(), byStart.end());
    std::sort(byExec.begin(), byExec.end());
    byExec.erase(std::unique(byExec.begin(), byExec.end()), byExec.end());
    for (std::size_t index : byExec) candidates.push_back(&entries_[index]);
    // The first displayed candidate wins even when an earlier step found only NoDisplay entries;
    // when all are NoDisplay, the first candidate is returned.
    for (const DesktopEntry* e : candidates)
        if (!e->noDisplay) return e;
    return candidates.empty() ? nullptr : candidates.front();
}

}  // namespace tessaphone::platform
