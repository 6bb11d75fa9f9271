// Application list refresh: one discovery result brings the taps in line with the processes that
// run. In this order: publish the list when it changed, settle taps whose process is gone (move
// them to a new process of the same name, else drop them with their saved settings), tap again
// what the saved settings say was tapped, rebuild taps whose render callback never ran, tap the
// playing applications when auto-tap is on, and re-pace the level loop.

// Before any Qt header: Log.h declares a member named like Qt's emit macro.
#include "platform/Log.h"

#include "control/MixerViewModel.h"

#include <algorithm>

namespace tessaphone::control {

namespace {

// A tap whose render callback has not run at this many refreshes in a row is rebuilt ...
constexpr int kDeadTapPollLimit = 10;
// ... at most this many times in a row for one process.
constexpr int kDeadTapRebuildLimit = 2;

// Same process ids, same count, and the same playing flags position by position in pid order.
bool sameListing(const std::vector<engine::AudioApp>& current, const std::vector<engine::AudioApp>& next) {
    if (current.size() != next.size()) return false;
    std::set<platform::ProcessID> currentIDs, nextIDs;
    for (const auto& app : current) currentIDs.insert(app.pid);
    for (const auto& app : next) nextIDs.insert(app.pid);
    if (currentIDs != nextIDs) return false;
    auto byPID = [](std::vector<engine::AudioApp> apps) {
        std::stable_sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
        return apps;
    };
    const auto a = byPID(current), b = byPID(next);
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i].isPlaying != b[i].isPlaying) return false;
    return true;
}

const engine::AudioApp* listed(const std::vector<engine::AudioApp>& apps, platform::ProcessID pid) {
    auto found = std::find_if(apps.begin(), apps.end(), [pid](const engine::AudioApp& app) { return app.pid == pid; });
    return found != apps.end() ? &*found : nullptr;
}

}  // namespace

void MixerViewModel::applyDiscoveredApps(const std::vector<engine::AudioApp>& apps) {
    // Only a change of ids, count or playing state is published, so steady refreshes redraw nothing.
    if (!sameListing(audioApps_, apps)) publish(audioApps_, apps, &MixerViewModel::audioAppsChanged);

    std::set<ProcessID> current;
    std::map<std::string, engine::AudioApp> byName;  // first application of each name
    for (const auto& app : apps) {
        current.insert(app.pid);
        byName.emplace(app.name, app);
    }
    std::vector<ProcessID> vanished;
    for (ProcessID pid : tappedPIDs_)
        if (!current.count(pid)) vanished.push_back(pid);
    for (ProcessID old : vanished) settleVanishedTap(old, byName);

    restoreSavedTaps(apps);
    for (const auto& app : findDeadTaps(apps)) rebuildDeadTap(app);
    autoTapPlaying(apps);
    updateLevelTimer();
}

void MixerViewModel::settleVanishedTap(ProcessID old, const std::map<std::string, engine::AudioApp>& byName) {
    if (auto name = tappedAppNames_.find(old); name != tappedAppNames_.end()) {
        auto next = byName.find(name->second);
        if (next != byName.end() && !tappedPIDs_.count(next->second.pid)) return migrateTap(old, next->second);
    }

    // The application quit: it is not tapped again at its next launch.
    if (auto key = tappedBundleIDs_.find(old); key != tappedBundleIDs_.end()) settingsStore_->remove(key->second);
    // The recorders belong to the tap: finish the file before the tap goes.
    if (recordingPIDs_.count(old)) stopRecording(old);
    tapManager_->removeTap(old);
    forgetVanishedProcess(old);
}

void MixerViewModel::migrateTap(ProcessID old, const engine::AudioApp& next) {
    const std::string name = tappedAppNames_[old];
    const float volume = this->volume(old);
    const bool muted = mutedPIDs_.count(old) != 0;
    std::optional<std::string> device;
    if (auto routed = appOutputDevices_.find(old); routed != appOutputDevices_.end()) device = routed->second;
    std::optional<std::string> oldKey;
    if (auto key = tappedBundleIDs_.find(old); key != tappedBundleIDs_.end()) oldKey = key->second;

    if (recordingPIDs_.count(old)) stopRecording(old);
    tapManager_->removeTap(old);
    forgetVanishedProcess(old);
    if (!tapManager_->createTap(next.pid, next.audioObjectID)) return;

    recordNewTap(next);
    // The new process takes the application's whole saved settings, so that the next save does
    // not overwrite its equaliser, compressor and effects with defaults; volume, mute and output
    // device follow the tap as it was just now.
    std::optional<AppSettings> saved = settingsStore_->load(tappedBundleIDs_[next.pid]);
    if (!saved && oldKey) saved = settingsStore_->load(*oldKey);
    AppSettings settings;
    settings.stereoWidth = 1.0f;
    if (saved) settings = *saved;
    settings.volume = volume;
    settings.isMuted = muted;
    settings.outputDeviceUID.reset();
    restoreSavedSettings(next.pid, settings);
    if (device && tapManager_->routeToDevice(next.pid, device))
        modify(appOutputDevices_, [&](auto& map) { map[next.pid] = *device; }, &MixerViewModel::appOutputDevicesChanged);

    log().info("Migrated tap for '%s': PID %d → %d", name.c_str(), old, next.pid);
}

void MixerViewModel::forgetVanishedProcess(ProcessID pid) {
    auto erasePID = [pid](auto& container) { container.erase(pid); };
    modify(tappedPIDs_, erasePID, &MixerViewModel::tappedPIDsChanged);
    modify(volumes_, erasePID, &MixerViewModel::volumesChanged);
    modify(mutedPIDs_, erasePID, &MixerViewModel::mutedPIDsChanged);
    modify(appOutputDevices_, erasePID, &MixerViewModel::appOutputDevicesChanged);
    tappedAppNames_.erase(pid);
    tappedBundleIDs_.erase(pid);
    modify(audioLevels_, erasePID, &MixerViewModel::audioLevelsChanged);
    modify(balances_, erasePID, &MixerViewModel::balancesChanged);
    modify(eqSettings_, erasePID, &MixerViewModel::eqSettingsChanged);
    modify(compressorSettings_, erasePID, &MixerViewModel::compressorSettingsChanged);
    modify(compressorGainReduction_, erasePID, &MixerViewModel::compressorGainReductionChanged);
    modify(limiterEnabled_, erasePID, &MixerViewModel::limiterEnabledChanged);
    modify(normalizationEnabled_, erasePID, &MixerViewModel::normalizationEnabledChanged);
    modify(normalizationGain_, erasePID, &MixerViewModel::normalizationGainChanged);
    modify(stereoWidths_, erasePID, &MixerViewModel::stereoWidthsChanged);
    modify(crossfeedAmounts_, erasePID, &MixerViewModel::crossfeedAmountsChanged);
    modify(noiseGateEnabled_, erasePID, &MixerViewModel::noiseGateEnabledChanged);
    modify(noiseGateThresholds_, erasePID, &MixerViewModel::noiseGateThresholdsChanged);
    modify(processStats_, erasePID, &MixerViewModel::processStatsChanged);
    lastCPUTimes_.erase(pid);
    deadTapPollCounts_.erase(pid);
    stallPollCounts_.erase(pid);
    hasReceivedAudio_.erase(pid);
    silentSinceAudioCount_.erase(pid);
}

void MixerViewModel::recordNewTap(const engine::AudioApp& app) {
    modify(tappedPIDs_, [&](auto& set) { set.insert(app.pid); }, &MixerViewModel::tappedPIDsChanged);
    tappedAppNames_[app.pid] = app.name;
    tappedBundleIDs_[app.pid] = settingsKey(app);
}

void MixerViewModel::adoptEngineRoute(ProcessID pid) {
    if (appOutputDevices_.count(pid)) return;
    auto route = tapManager_->getOutputDeviceUID(pid);
    if (!route) return;
    modify(appOutputDevices_, [&](auto& map) { map[pid] = *route; }, &MixerViewModel::appOutputDevicesChanged);
    saveSettings(pid);
}

void MixerViewModel::restoreSavedTaps(const std::vector<engine::AudioApp>& apps) {
    const std::map<std::string, AppSettings> saved = settingsStore_->loadAll();
    for (const auto& app : apps) {
        if (tappedPIDs_.count(app.pid)) continue;
        const std::string key = settingsKey(app);
        auto record = saved.find(key);
        if (record == saved.end() || !record->second.isTapped) continue;
        if (!tapManager_->createTap(app.pid, app.audioObjectID)) continue;
        recordNewTap(app);
        restoreSavedSettings(app.pid, record->second);
        adoptEngineRoute(app.pid);
        log().info("Restored tap for '%s' (%s) vol=%f", app.name.c_str(), key.c_str(),
                   static_cast<double>(record->second.volume));
    }
}

std::vector<engine::AudioApp> MixerViewModel::findDeadTaps(const std::vector<engine::AudioApp>& apps) {
    std::vector<engine::AudioApp> dead;
    const PIDSet tapped = tappedPIDs_;
    for (ProcessID pid : tapped) {
        const std::uint64_t count = tapManager_->getCallbackCount(pid);
        const engine::AudioApp* app = listed(apps, pid);
        if (count != 0 || !app) {
            deadTapPollCounts_.erase(pid);
            deadTapRebuildCount_.erase(pid);
            continue;
        }
        const int rebuilds = deadTapRebuildCount_.count(pid) ? deadTapRebuildCount_[pid] : 0;
        if (rebuilds >= kDeadTapRebuildLimit) continue;  // given up on; both counts stay
        const int polls = ++deadTapPollCounts_[pid];
        if (polls < kDeadTapPollLimit) continue;
        dead.push_back(*app);
        deadTapPollCounts_.erase(pid);
        deadTapRebuildCount_[pid] = rebuilds + 1;
        log().error("Dead tap detected for PID %d (%s) — rebuilding (attempt %ld)", pid, app->name.c_str(),
                    static_cast<long>(rebuilds + 1));
    }
    return dead;
}

void MixerViewModel::rebuildDeadTap(const engine::AudioApp& app) {
    const ProcessID pid = app.pid;
    const float volume = this->volume(pid);
    // The recorders belong to the tap: finish the file before the tap goes.
    if (recordingPIDs_.count(pid)) stopRecording(pid);
    tapManager_->removeTap(pid);
    modify(tappedPIDs_, [pid](auto& set) { set.erase(pid); }, &MixerViewModel::tappedPIDsChanged);
    // On failure the process stays untapped with its other entries; a saved tap is tried again at
    // the next refresh.
    if (!tapManager_->createTap(pid, app.audioObjectID)) return;

    modify(tappedPIDs_, [pid](auto& set) { set.insert(pid); }, &MixerViewModel::tappedPIDsChanged);
    modify(volumes_, [&](auto& map) { map[pid] = volume; }, &MixerViewModel::volumesChanged);
    // The rebuilt tap gets the whole per-application state the controller shows, as a re-created
    // stalled tap does.
    replayTapState(pid);
    log().info("Rebuilt dead tap for '%s' (PID %d)", app.name.c_str(), pid);
}

void MixerViewModel::autoTapPlaying(const std::vector<engine::AudioApp>& apps) {
    if (!autoTapEnabled_ || apps.empty()) return;
    for (const auto& app : apps) {
        if (!app.isPlaying || tappedPIDs_.count(app.pid)) continue;
        if (!tapManager_->createTap(app.pid, app.audioObjectID)) continue;
        recordNewTap(app);
        // A new tap plays at unity gain already.
        modify(volumes_, [&](auto& map) { map[app.pid] = 1.0f; }, &MixerViewModel::volumesChanged);
        if (isMasterMuted_) {
            modify(mutedPIDs_, [&](auto& set) { set.insert(app.pid); }, &MixerViewModel::mutedPIDsChanged);
            tapManager_->setMuted(app.pid, true);
        }
        saveSettings(app.pid);
        adoptEngineRoute(app.pid);
    }
}

}  // namespace tessaphone::control
