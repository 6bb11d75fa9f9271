/*
 * Turns the audio system's process objects into application records in one pass. discoverAudioApps
 * reads the object list and builds a single RunningApps whose caches last that pass only. It then
 * makes one record per process id, drops excluded names and irregular processes, folds helpers
 * into a parent found up the process tree or by name, merges records that resolve to one name, and
 * sorts them. The desktop entries and the bundle-to-icon cache outlive a pass, and the cache is
 * emptied whenever the entries reload.
 */
#include "engine/AudioProcessDiscovery.h"

#include "engine/NameOrdering.h"

#include <algorithm>
#include <array>
#include <set>
#include <sstream>
#include <unistd.h>

namespace tessaphone::engine {

using namespace platform;

namespace {

// Matched as case-sensitive substrings anywhere in a name, and stripped in this order by
// cleanedHelperName.
constexpr std::array<const char*, 7> kHelperMarkers{"Helper",     "GPU Process", "Renderer",   "Graphics and Media",
                                                    "Networking", "Plugin",      "Web Content"};

// Built once on first call; membership is an exact, case-sensitive match of the whole name.
const std::set<std::string>& excludedProcessNames() {
    static const std::set<std::string> names{
        "audioaccessoryd", "audiomxd", "avconferenced", "callservicesd", "corespeechd", "heard", "loginwindow",
        "mediaanalysisd", "mediaremoted", "PerfPowerServices", "systemsoundserverd", "systemstats", "universalaccessd",
        "ContinuityCaptureAgent", "LogiRightSight", "assistantd", "PowerChime", "SiriNCService", "Siri", "Control Center",
        "coreaudiod", "audioclipd", "WindowServer", "Logi Options+", "airplayd", "bluetoothd", "rapportd", "sharingd",
        "UserEventAgent", "SystemUIServer", "Finder", "Dock", "NotificationCenter", "ScreenSaverEngine", "ScreenSaverAgent",
        "AMPDeviceDiscoveryAgent", "AMPLibraryAgent", "AMPArtworkAgent", "AMPDevicesAgent", "SpeechSynthesisServer",
        "VoiceOver", "AXVisualSupportAgent", "accessibility_inspector", "MTLCompilerService", "TouchBarServer", "coreautha",
        "SecurityAgent", "distnoted", "usernoted", "diagnosticd", "symptomsd",
        // The mixer's own processes.
        "Tessaphone", "OrlenneAudioMixer", "Tessactl"};
    return names;
}

bool containsHelperMarker(const std::string& name) {
    return std::any_of(kHelperMarkers.begin(), kHelperMarkers.end(),
                       [&](const char* marker) { return name.find(marker) != std::string::npos; });
}

// Maps the empty string to no value, so empty bundle ids, icon names and names read as absent.
std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// The name with every helper marker removed and white space trimmed.
std::string cleanedHelperName(std::string name) {
    // For example, "Foo Helper Renderer" loses both markers to "Foo  ", which trims to "Foo"; a
    // name made only of markers yields the empty string.
    for (const char* marker : kHelperMarkers) {
        const std::string m(marker);
        for (auto at = name.find(m); at != std::string::npos; at = name.find(m)) name.erase(at, m.size());
    }
    const auto first = name.find_first_not_of(" \t\n\r");
    if (first == std::string::npos) return {};
    const auto last = name.find_last_not_of(" \t\n\r");
    return name.substr(first, last - first + 1);
}

// Splits on single spaces and drops the empty pieces that runs of spaces leave, so "Foo  Bar"
// gives Foo and Bar.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string word; std::getline(stream, word, ' ');)
        if (!word.empty()) result.push_back(word);
    return result;
}

// The application name inside a path like /opt/Foo.app/Contents/MacOS/worker, else the last component.
std::string nameFromExecutablePath(const std::string& path) {
    // The last ".app" wins: /opt/Foo.app/Contents/MacOS/worker gives Foo, while /usr/bin/player
    // has none and gives player.
    if (auto app = path.rfind(".app"); app != std::string::npos) {
        auto slash = path.rfind('/', app);
        return slash == std::string::npos ? path.substr(0, app) : path.substr(slash + 1, app - slash - 1);
    }
    auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Takes its own process id from getpid, so the mixer never lists itself.
AudioProcessDiscovery::AudioProcessDiscovery(AudioSystem& audioSystem)
    : AudioProcessDiscovery(audioSystem, ProcReader(), DesktopEntryIndex::load(), getpid()) {}

AudioProcessDiscovery::AudioProcessDiscovery(AudioSystem& audioSystem, ProcReader proc, DesktopEntryIndex entries,
                                             ProcessID ownPID)
    : audioSystem_(audioSystem), proc_(std::move(proc)), entries_(std::move(entries)), ownPID_(ownPID) {}

bool AudioProcessDiscovery::processRuns(platform::ProcessID pid) { return proc_.runs(pid); }

ServiceState AudioProcessDiscovery::serviceState() { return audioSystem_.serviceState(); }

void AudioProcessDiscovery::setServiceStateNotice(platform::Queue& queue, std::function<void()> notice) {
    // The old watch goes first, so at most one exists; an empty notice leaves none.
    serviceStateWatch_.reset();
    if (notice) serviceStateWatch_ = std::make_unique<ServiceStateWatch>(audioSystem_, queue, std::move(notice));
}

void AudioProcessDiscovery::setPlaybackStartNotice(platform::Queue& queue, std::function<void()> notice) {
    playbackStartWatch_.reset();
    if (notice) playbackStartWatch_ = std::make_unique<PlaybackStartWatch>(audioSystem_, queue, std::move(notice));
}

bool AudioProcessDiscovery::isExcludedProcessName(const std::string& name) { return excludedProcessNames().contains(name); }

std::optional<std::vector<AudioObjectID>> AudioProcessDiscovery::readProcessObjects() {
    auto objects = audioSystem_.processObjects();
    if (!objects) return std::nullopt;
    return objects.value;
}

// Collapses a failed read into an empty list; discoverAudioApps uses readProcessObjects instead,
// so a failure there stays distinguishable.
std::vector<AudioObjectID> AudioProcessDiscovery::processObjectIDs() {
    return readProcessObjects().value_or(std::vector<AudioObjectID>{});
}

bool AudioProcessDiscovery::isProcessPlaying(AudioObjectID objectID) {
    // The output flag decides first; when it reads false or fails, the general running flag is the
    // fallback, and a failure of both counts as silent.
    if (auto output = audioSystem_.processIsRunningOutput(objectID); output && output.value) return true;
    auto running = audioSystem_.processIsRunning(objectID);
    return running && running.value;
}

std::optional<std::string> AudioProcessDiscovery::processName(ProcessID pid) const {
    // The short name wins; otherwise the executable path supplies a name, and an empty result
    // gives no value.
    if (auto shortName = proc_.shortName(pid); shortName && !shortName->empty()) return shortName;
    auto path = proc_.executablePath(pid);
    if (!path || path->empty()) return std::nullopt;
    return nonEmpty(nameFromExecutablePath(*path));
}

AudioProcessDiscovery::RunningApps AudioProcessDiscovery::currentRunningApps() {
    // Applications installed or removed since the last pass count from this one on.
    if (entries_.refreshIfChanged()) iconCache_.clear();
    // Each pass gets a fresh RunningApps, so its per-pid and per-name caches never carry old
    // processes into the next pass.
    return RunningApps(proc_, entries_);
}

const RunningApplication* AudioProcessDiscovery::RunningApps::byPID(ProcessID pid) {
    auto cached = byPID_.find(pid);
    // Misses are cached too, as an empty optional, so source_.forPID runs at most once per pid in
    // a pass; map nodes never move, so the pointer stays valid while this object lives.
    if (cached == byPID_.end()) cached = byPID_.emplace(pid, source_.forPID(pid)).first;
    return cached->second ? &*cached->second : nullptr;
}

const std::vector<RunningApplication>& AudioProcessDiscovery::RunningApps::all() {
    // Listed once on first use and never changed after, so pointers and indices into it stay
    // valid.
    if (!all_) all_ = source_.list();
    return *all_;
}

const RunningApplication* AudioProcessDiscovery::RunningApps::byName(const std::string& name) {
    if (!byName_) {
        byName_.emplace();
        const auto& apps = all();
        for (std::size_t index = 0; index < apps.size(); ++index) {
            const std::string& appName = apps[index].localizedName;
            // emplace keeps the first index for a key, so of two same-named applications the
            // earlier one wins; empty and excluded names never enter.
            if (!appName.empty() && !isExcludedProcessName(appName)) byName_->emplace(caseInsensitiveKey(appName), index);
        }
    }
    auto found = byName_->find(caseInsensitiveKey(name));
    return found == byName_->end() ? nullptr : &(*all_)[found->second];
}

std::optional<std::string> AudioProcessDiscovery::iconForBundle(const std::string& bundleIdentifier) const {
    const DesktopEntry* entry = entries_.find(bundleIdentifier);
    if (!entry) return std::nullopt;
    return nonEmpty(entry->icon);
}

AudioApp AudioProcessDiscovery::makeRecord(AudioObjectID objectID, ProcessID pid, std::string name,
                                           std::optional<std::string> bundleIdentifier, bool isPlaying,
                                           RunningApps& runningApps) const {
    std::optional<std::string> icon;
    // The desktop entry for the bundle id is preferred, and the running application's own icon
    // name is the fallback; a process with neither gets no icon.
    if (bundleIdentifier) icon = iconForBundle(*bundleIdentifier);
    if (!icon)
        if (const RunningApplication* running = runningApps.byPID(pid)) icon = nonEmpty(running->iconName);
    return AudioApp{objectID, pid, std::move(name), std::move(bundleIdentifier), isPlaying, std::move(icon)};
}

std::optional<AudioApp> AudioProcessDiscovery::makeAudioApp(AudioObjectID objectID) {
    RunningApps runningApps = currentRunningApps();
    return makeAudioApp(objectID, runningApps);
}

std::optional<AudioApp> AudioProcessDiscovery::makeAudioApp(AudioObjectID objectID, RunningApps& runningApps) {
    auto pid = audioSystem_.processPID(objectID);
    // Pid 0, negative pids, a failed read and the mixer's own pid give no record.
    if (!pid || pid.value < 1 || pid.value == ownPID_) return std::nullopt;
    const bool playing = isProcessPlaying(objectID);
    if (const RunningApplication* app = runningApps.byPID(pid.value)) {
        // A listed application with an empty name shows as "Unknown (PID: 42)" for pid 42.
        std::string name =
            app->localizedName.empty() ? "Unknown (PID: " + std::to_string(pid.value) + ")" : app->localizedName;
        return makeRecord(objectID, pid.value, std::move(name), nonEmpty(app->bundleIdentifier), playing, runningApps);
    }
    // A process that is not a known application takes its name from the process itself or becomes
    // "Process 42", with no bundle id or icon.
    std::string name = processName(pid.value).value_or("Process " + std::to_string(pid.value));
    return AudioApp{objectID, pid.value, std::move(name), std::nullopt, playing, std::nullopt};
}

std::vector<AudioApp> AudioProcessDiscovery::rawProcesses(const std::vector<AudioObjectID>& objectIDs,
                                                          RunningApps& runningApps) {
    std::vector<AudioApp> apps;
    std::set<ProcessID> seen;
    for (AudioObjectID objectID : objectIDs) {
        auto app = makeAudioApp(objectID, runningApps);
        // Several objects with one pid keep only the first; insert reports whether the pid was
        // new.
        if (app && seen.insert(app->pid).second) apps.push_back(std::move(*app));
    }
    return apps;
}

std::vector<AudioApp> AudioProcessDiscovery::rawProcesses() {
    RunningApps runningApps = currentRunningApps();
    return rawProcesses(processObjectIDs(), runningApps);
}

std::vector<AudioApp> AudioProcessDiscovery::discoverAllAudioProcesses() {
    auto apps = rawProcesses();
    std::stable_sort(apps.begin(), apps.end(),
                     [](const AudioApp& a, const AudioApp& b) { return caseInsensitiveLess(a.name, b.name); });
    return apps;
}

bool AudioProcessDiscovery::isHelperProcess(const AudioApp& app) const {
    // A helper marker in the name, or a bundle id with the fixed prefix shown, makes a helper.
    return containsHelperMarker(app.name) ||
           (app.bundleIdentifier && app.bundleIdentifier->starts_with("com.apple.WebKit"));
}

bool AudioProcessDiscovery::isRegularApp(const AudioApp& app, RunningApps& runningApps) const {
    const RunningApplication* running = runningApps.byPID(app.pid);
    return running && running->isRegular;
}

AudioProcessDiscovery::AppInfo AudioProcessDiscovery::appInfo(const RunningApplication& app) {
    // Icons are cached per bundle id, misses included, so each bundle's desktop entry is searched
    // once until the entries reload; an application without a bundle id uses its own icon name,
    // uncached.
    AppInfo info{app.localizedName.empty() ? "Unknown" : app.localizedName, nonEmpty(app.bundleIdentifier), {}};
    if (info.bundleIdentifier) {
        auto cached = iconCache_.find(*info.bundleIdentifier);
        if (cached != iconCache_.end()) {
            info.icon = cached->second;
        } else {
            info.icon = iconForBundle(*info.bundleIdentifier);
            iconCache_.emplace(*info.bundleIdentifier, info.icon);
        }
    } else {
        info.icon = nonEmpty(app.iconName);
    }
    return info;
}

std::optional<AudioProcessDiscovery::AppInfo> AudioProcessDiscovery::resolveParentApp(ProcessID pid,
                                                                                      const std::string& name,
                                                                                      RunningApps& runningApps) {
    // Climb the parent chain to the first application that is not itself a helper.
    ProcessID current = pid;
    // Climbs at most eight parents. Pids 0 and 1, or an unreadable parent, end the climb; a parent
    // that is no running application is passed over, and one with a helper marker in its name is
    // skipped in favour of its own parent.
    for (int step = 0; step < 8; ++step) {
        auto parent = proc_.parentPID(current);
        if (!parent || *parent < 2) break;
        current = *parent;
        const RunningApplication* app = runningApps.byPID(current);
        if (!app) continue;
        const std::string appName = app->localizedName.empty() ? "Unknown" : app->localizedName;
        // These two names stop the climb and send the search on to name matching.
        if (appName == "launchd" || appName == "kernel_task") break;
        if (containsHelperMarker(appName)) continue;
        return appInfo(*app);
    }

    // Otherwise match the helper's name, stripped of its markers, against the running applications.
    const std::string cleaned = cleanedHelperName(name);
    const auto parts = words(cleaned);
    // Candidates go from longest to shortest: "Foo Bar Baz" tries "Foo Bar Baz", then "Foo Bar",
    // then "Foo"; a one-word name tries itself twice.
    std::vector<std::string> candidates{cleaned};
    if (parts.size() >= 2) candidates.push_back(parts[0] + " " + parts[1]);
    if (!parts.empty()) candidates.push_back(parts[0]);
    for (const auto& candidate : candidates) {
        // An empty cleaned name, as a name made only of markers leaves, is skipped.
        if (candidate.empty()) continue;
        if (const RunningApplication* app = runningApps.byName(candidate)) return appInfo(*app);
    }
    return std::nullopt;
}

std::vector<AudioApp> AudioProcessDiscovery::makeApps(const std::vector<RawAudioProcess>& entries,
                                                      RunningApps& runningApps) {
    std::vector<AudioApp> apps;
    for (const auto& entry : entries)
        apps.push_back(makeRecord(entry.app.audioObjectID, entry.app.pid, entry.resolvedAppName, entry.resolvedBundleID,
                                  entry.app.isPlaying, runningApps));
    return apps;
}

std::optional<std::vector<AudioApp>> AudioProcessDiscovery::discoverAudioApps() {
    auto objectIDs = readProcessObjects();
    if (!objectIDs) return std::nullopt;
    RunningApps runningApps = currentRunningApps();
    const auto raw = rawProcesses(*objectIDs, runningApps);

    std::vector<RawAudioProcess> kept;
    for (const auto& app : raw) {
        // Excluded names and names with the fixed reverse-domain prefix are dropped outright.
        if (isExcludedProcessName(app.name) || app.name.starts_with("com.apple.")) continue;
        // A helper survives only when a parent is found, and then under the parent's name, bundle
        // id and icon; a non-helper survives only as a regular application; everything else is
        // dropped.
        if (isHelperProcess(app)) {
            if (auto parent = resolveParentApp(app.pid, app.name, runningApps))
                kept.push_back({app, parent->name, parent->bundleIdentifier, parent->icon});
        } else if (isRegularApp(app, runningApps)) {
            kept.push_back({app, app.name, app.bundleIdentifier, app.icon});
        }
    }

    // One entry per application name: the first process makes it; a later one takes over only
    // when it plays and the entry does not.
    std::vector<RawAudioProcess> grouped;
    for (const auto& record : kept) {
        auto entry = std::find_if(grouped.begin(), grouped.end(),
                                  [&](const RawAudioProcess& e) { return e.resolvedAppName == record.resolvedAppName; });
        if (entry == grouped.end()) {
            RawAudioProcess first = record;
            // A first record missing a bundle id or icon takes the process's own; for a kept
            // non-helper these are the same values.
            if (!first.resolvedBundleID) first.resolvedBundleID = record.app.bundleIdentifier;
            if (!first.resolvedIcon) first.resolvedIcon = record.app.icon;
            grouped.push_back(std::move(first));
        } else if (record.app.isPlaying && !entry->app.isPlaying) {
            RawAudioProcess replacement = record;
            replacement.app.isPlaying = true;
            if (!replacement.resolvedBundleID) replacement.resolvedBundleID = entry->resolvedBundleID;
            if (!replacement.resolvedIcon) replacement.resolvedIcon = entry->resolvedIcon;
            *entry = std::move(replacement);
        }
    }

    auto apps = makeApps(grouped, runningApps);
    // Playing records sort first, then by name without regard to case; the sort is stable, so ties
    // keep the grouped order.
    std::stable_sort(apps.begin(), apps.end(), [](const AudioApp& a, const AudioApp& b) {
        if (a.isPlaying != b.isPlaying) return a.isPlaying;
        return caseInsensitiveLess(a.name, b.name);
    });
    return apps;
}

}  // namespace tessaphone::engine
