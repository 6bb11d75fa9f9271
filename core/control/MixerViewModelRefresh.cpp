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
    const RowBatch batch(*this);
    // Only a change of ids, count or playing state is published, so steady refreshes redraw nothing.
    if (!sameListing(audioApps_, apps)) {
        audioApps_ = apps;
        syncAppRows();
    }

    std::set<ProcessID> current;
    std::map<std::string, engine::AudioApp> byName;  // first application of each name
    for (const auto& app : apps) {
        current.insert(app.pid);
        byName.emplace(app.name, app);
    }
    forgetGoneProcesses(current);
    std::vector<ProcessID> vanished;
    for (ProcessID pid : pidsWhere(&AppMixerRecord::tapped))
        if (!current.count(pid)) vanished.push_back(pid);
    for (ProcessID old : vanished) settleVanishedTap(old, byName);

    restoreSavedTaps(apps);
    for (const auto& app : findDeadTaps(apps)) rebuildDeadTap(app);
    autoTapPlaying(apps);
    // Without a level loop (nothing tapped) activity still leaves the recent window in time.
    announceActivity();
    updateLevelTimer();
    emit discoveryApplied();
}

void MixerViewModel::settleVanishedTap(ProcessID old, const std::map<std::string, engine::AudioApp>& byName) {
    const AppMixerRecord* r = record(old);
    if (r && r->tappedName) {
        auto next = byName.find(*r->tappedName);
        if (next != byName.end() && !isTapped(next->second.pid)) return migrateTap(old, next->second);
    }

    // The application quit: it is not tapped again by itself at its next launch, but its record
    // stays, so that tapping it again later brings back everything the user set.
    if (r && r->settingsKey) keepSettingsUntapped(*r);
    // The recorders belong to the tap: finish the file before the tap goes.
    if (isRecording(old)) stopRecording(old);
    tapManager_->removeTap(old);
    // A solo ends with its process; the others are heard again.
    endSoloOf(old);
    forgetVanishedProcess(old);
}

void MixerViewModel::migrateTap(ProcessID old, const engine::AudioApp& next) {
    const AppMixerRecord previous = records_.at(old);
    const std::string name = previous.tappedName.value_or(next.name);

    if (previous.recording) stopRecording(old);
    tapManager_->removeTap(old);
    forgetVanishedProcess(old);
    if (!tapManager_->createTap(next.pid, next.audioObjectID)) {
        // Nothing is left to hold the solo: the others must not stay muted for it.
        if (previous.soloed) applySoloState();
        return;
    }

    // The new process takes the application's whole state, its solo included, so that the next
    // save keeps its equaliser, compressor and effects.
    change(next.pid, kAllAppFields, [&](AppMixerRecord& r) {
        r = previous.migrated(name, settingsKey(next));
        r.replay(
            *tapManager_, next.pid, [this](const std::string& uid) { return findDeviceID(uid).has_value(); },
            /*forgetFailedRoute=*/true);
    });
    if (previous.soloed) applySoloState();

    log().info("Migrated tap for '%s': PID %d → %d", name.c_str(), old, next.pid);
}

void MixerViewModel::keepSettingsUntapped(const AppMixerRecord& r) {
    const std::string& key = *r.settingsKey;
    // Another process of the application still runs tapped under that record.
    for (const auto& [pid, other] : records_)
        if (&other != &r && other.tapped && other.settingsKey == key) return;
    AppSettings kept = settingsStore_->load(key).value_or(r.settings(/*keepPresetsAsHeld=*/false));
    kept.isTapped = false;
    settingsStore_->save(key, kept);
    keepNoiseGate(r);
}

void MixerViewModel::forgetGoneProcesses(const std::set<ProcessID>& listed) {
    auto forget = [&](auto& byPID) {
        for (auto entry = byPID.begin(); entry != byPID.end();)
            entry = listed.count(entry->first) || isTapped(entry->first) ? std::next(entry) : byPID.erase(entry);
    };
    forget(lastActiveTime_);
    forget(deadTapRebuildCount_);
    forget(consecutiveRetapCount_);
}

void MixerViewModel::forgetVanishedProcess(ProcessID pid) {
    eraseRecord(pid);
    lastCPUTimes_.erase(pid);
    deadTapPollCounts_.erase(pid);
    stallPollCounts_.erase(pid);
    hasReceivedAudio_.erase(pid);
    silentSinceAudioCount_.erase(pid);
}

void MixerViewModel::recordNewTap(const engine::AudioApp& app) {
    const std::string key = settingsKey(app);
    change(app.pid, fieldBit(AppField::tap), [&](AppMixerRecord& r) {
        r.tapped = true;
        r.tappedName = app.name;
        r.settingsKey = key;
        r.tapFormat = tapManager_->streamFormat(app.pid);
    });
    auto gate = keptNoiseGates_.find(key);
    if (gate == keptNoiseGates_.end()) return;
    const auto [enabled, threshold] = gate->second;
    keptNoiseGates_.erase(gate);
    change(app.pid, fieldBit(AppField::noiseGate), [&](AppMixerRecord& r) {
        r.noiseGateEnabled = enabled;
        r.noiseGateThreshold = threshold;
    });
    tapManager_->setNoiseGate(app.pid, enabled, threshold);
}

void MixerViewModel::keepNoiseGate(const AppMixerRecord& r) {
    if (!r.settingsKey || !r.noiseGateEnabled) return;
    keptNoiseGates_[*r.settingsKey] = {*r.noiseGateEnabled,
                                       r.noiseGateThreshold.value_or(AppMixerRecord::kDefaultGateThreshold)};
}

void MixerViewModel::adoptEngineRoute(ProcessID pid) {
    if (outputDeviceUID(pid)) return;
    auto route = tapManager_->getOutputDeviceUID(pid);
    if (!route) return;
    change(pid, fieldBit(AppField::outputDevice), [&](AppMixerRecord& r) { r.outputDeviceUID = route; });
    saveSettings(pid);
}

void MixerViewModel::restoreSavedTaps(const std::vector<engine::AudioApp>& apps) {
    const std::map<std::string, AppSettings> saved = settingsStore_->loadAll();
    for (const auto& app : apps) {
        if (isTapped(app.pid)) continue;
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
    const PIDSet tapped = pidsWhere(&AppMixerRecord::tapped);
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
    if (isRecording(pid)) stopRecording(pid);
    tapManager_->removeTap(pid);
    change(pid, fieldBit(AppField::tap), [](AppMixerRecord& r) { r.tapped = false; });
    // On failure the process stays untapped with its other entries; a saved tap is tried again at
    // the next refresh.
    if (!tapManager_->createTap(pid, app.audioObjectID)) return;

    change(pid, fields(AppField::tap, AppField::volume), [&](AppMixerRecord& r) {
        r.tapped = true;
        r.volume = volume;
    });
    // The rebuilt tap gets the whole per-application state the controller shows, as a re-created
    // stalled tap does.
    replayTapState(pid);
    log().info("Rebuilt dead tap for '%s' (PID %d)", app.name.c_str(), pid);
}

void MixerViewModel::autoTapPlaying(const std::vector<engine::AudioApp>& apps) {
    if (!autoTapEnabled_ || apps.empty()) return;
    for (const auto& app : apps) {
        if (!app.isPlaying || isTapped(app.pid)) continue;
        if (!tapManager_->createTap(app.pid, app.audioObjectID)) continue;
        recordNewTap(app);
        // An application tapped before (and untapped, or quit) gets back what the user set.
        takeSavedSettings(app);
        if (isMasterMuted_) {
            change(app.pid, fieldBit(AppField::muted), [](AppMixerRecord& r) { r.muted = true; });
            tapManager_->setMuted(app.pid, true);
        }
        saveSettings(app.pid);
        adoptEngineRoute(app.pid);
    }
}

}  // namespace tessaphone::control
