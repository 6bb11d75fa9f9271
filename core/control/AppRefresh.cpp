#include "control/AppRefresh.h"

#include <algorithm>

#include "control/AppControls.h"
#include "control/AppRecords.h"
#include "control/AudioDeviceQueries.h"
#include "control/LevelMonitor.h"
#include "control/MasterVolume.h"
#include "control/RecordingControl.h"
#include "control/TapControl.h"
#include "control/ViewModelLog.h"
#include "platform/Log.h"

namespace tessaphone::control {

namespace {

constexpr double kFirstInterval = 2.0;
constexpr double kIntervalPlaying = 2.0;
constexpr double kIntervalIdle = 10.0;
// A refresh for a playback start waits this long, so that the streams an application opens
// together make one refresh. Until the refresh has tapped a new process of an application the user
// turned down, it is heard at its full level: every millisecond here is one more of that.
constexpr double kPlaybackStartDelay = 0.005;
// A tap whose render callback has not run at this many refreshes in a row is rebuilt ...
constexpr int kDeadTapPollLimit = 10;
// ... at most this many times in a row for one process.
constexpr int kDeadTapRebuildLimit = 2;
// A sound server going down drops the streams of the clients it serves through its relays (the
// PulseAudio server) a moment before the connection itself is lost: a quit noticed this long
// before the loss was the server's doing, and is taken back.
constexpr double kQuitBeforeLossSeconds = 3.0;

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

AppRefresh::AppRefresh(AppRecords& records, engine::AudioTapping& engine,
                       std::shared_ptr<engine::AudioDiscovering> discovery, SettingsStoring& settingsStore, Parts parts,
                       platform::Executor& executor, const platform::Clock& clock)
    : records_(records),
      engine_(engine),
      discovery_(std::move(discovery)),
      settingsStore_(settingsStore),
      parts_(parts),
      executor_(executor),
      clock_(clock),
      discoveryQueue_(executor.makeSerialQueue("com.quillmere.tessaphone.discovery")) {}

AppRefresh::~AppRefresh() {
    lifetime_.reset();
    if (timer_) timer_->cancel();
    if (watchingPlaybackStarts_) discovery_->setPlaybackStartNotice(executor_.main(), {});
    if (watchingServiceState_) discovery_->setServiceStateNotice(executor_.main(), {});
}

void AppRefresh::setAutoTapEnabled(bool enabled) {
    autoTapEnabled_ = enabled;
    emit autoTapEnabledChanged();
    settingsStore_.saveAutoTapEnabled(autoTapEnabled_);
}

void AppRefresh::refreshApps() {
    // The block keeps discovery alive while it runs; the controller itself is only looked at
    // again on the main queue.
    std::weak_ptr<int> alive = lifetime_.weak();
    platform::Queue& mainQueue = executor_.main();
    discoveryQueue_->post([this, alive, discovery = discovery_, &mainQueue] {
        if (alive.expired()) return;
        auto result = discovery->discoverAudioApps();
        mainQueue.post([this, alive, result = std::move(result)] {
            if (!alive.lock()) return;
            // A failed discovery says nothing about what runs: the list and the taps stay.
            if (result) applyDiscoveredApps(*result);
        });
    });
}

void AppRefresh::refreshAppsSync() {
    if (auto result = discovery_->discoverAudioApps()) applyDiscoveredApps(*result);
}

void AppRefresh::startTimer() { schedule(kFirstInterval); }

void AppRefresh::updateTimer() {
    const auto& apps = records_.audioApps();
    const bool anyPlaying =
        std::any_of(apps.begin(), apps.end(), [](const engine::AudioApp& app) { return app.isPlaying; });
    const double wanted = anyPlaying ? kIntervalPlaying : kIntervalIdle;
    if (timer_ && interval_ == wanted) return;
    schedule(wanted);
}

void AppRefresh::watchPlaybackStarts() {
    watchingPlaybackStarts_ = true;
    discovery_->setPlaybackStartNotice(executor_.main(), lifetime_.guard([this] { playbackStarted(); }));
}

void AppRefresh::watchServiceState() {
    watchingServiceState_ = true;
    discovery_->setServiceStateNotice(executor_.main(), lifetime_.guard([this] { serviceStateChanged(); }));
}

void AppRefresh::serviceStateChanged() {
    if (discovery_->serviceState() == platform::ServiceState::lost) return beginOutage();
    // The server answers again: what runs now is looked at at once, not at the next tick.
    refreshApps();
}

void AppRefresh::beginOutage() {
    if (outage_) return;
    outage_ = true;
    const auto tapped = records_.pidsWhere(&AppMixerRecord::tapped);
    outageTaps_.insert(tapped.begin(), tapped.end());
    const double now = clock_.monotonicNow();
    for (const auto& [key, at] : recentQuits_) {
        if (now - at > kQuitBeforeLossSeconds) continue;
        auto kept = settingsStore_.load(key);
        if (!kept || kept->isTapped) continue;
        kept->isTapped = true;
        settingsStore_.save(key, *kept);
        viewModelLog().info("'%s' went with the sound server, not quit: it stays saved as tapped", key.c_str());
    }
    recentQuits_.clear();
}

void AppRefresh::playbackStarted() {
    if (playbackStartRefreshDue_) return;
    playbackStartRefreshDue_ = true;
    executor_.main().postAfter(platform::Seconds(kPlaybackStartDelay), lifetime_.guard([this] {
        playbackStartRefreshDue_ = false;
        refreshApps();
    }));
}

void AppRefresh::schedule(double interval) {
    if (timer_) timer_->cancel();
    interval_ = interval;
    timer_ = executor_.main().scheduleRepeating(platform::Seconds(interval), lifetime_.guard([this] {
        refreshApps();
        updateTimer();
    }));
}

void AppRefresh::applyDiscoveredApps(const std::vector<engine::AudioApp>& apps) {
    const platform::ServiceState service = discovery_->serviceState();
    if (service != platform::ServiceState::running) beginOutage();
    // A list taken while the server is gone (or just before, and applied only now) tells nothing
    // of what runs.
    if (service == platform::ServiceState::lost) return;
    const AppRecords::Batch batch(records_);
    // Only a change of ids, count or playing state is published, so steady refreshes redraw nothing.
    if (!sameListing(records_.audioApps(), apps)) records_.setAudioApps(apps);

    std::set<ProcessID> current;
    std::map<std::string, engine::AudioApp> byName;  // first application of each name
    for (const auto& app : apps) {
        current.insert(app.pid);
        byName.emplace(app.name, app);
    }
    forgetGoneProcesses(current);
    std::vector<ProcessID> vanished;
    for (ProcessID pid : records_.pidsWhere(&AppMixerRecord::tapped))
        if (!current.count(pid)) vanished.push_back(pid);
    for (ProcessID old : vanished) settleVanishedTap(old, byName, service);
    std::erase_if(restingTaps_, [&](ProcessID pid) { return current.count(pid) || !records_.isTapped(pid); });
    if (service == platform::ServiceState::running) {
        // The server is back for good: every tap from before it went is settled.
        outage_ = false;
        outageTaps_.clear();
    }

    restoreSavedTaps(apps);
    for (const auto& app : findDeadTaps(apps)) {
        // A tap that failed to rebuild leaves the process untapped; a saved tap is tried again at
        // the next refresh.
        if (parts_.taps.rebuildDeadTap(app))
            viewModelLog().info("Rebuilt dead tap for '%s' (PID %d)", app.name.c_str(), app.pid);
    }
    autoTapPlaying(apps);
    // Without a level loop (nothing tapped) activity still leaves the recent window in time.
    records_.announceActivity(clock_.wallNow());
    parts_.levels.updateTimer();
    emit discoveryApplied();
}

void AppRefresh::settleVanishedTap(ProcessID old, const std::map<std::string, engine::AudioApp>& byName,
                                   platform::ServiceState service) {
    if (discovery_->processRuns(old)) {
        // The process closed its connection to the sound server but runs on (many players and
        // games do so between plays): it has not quit. Its tap rests, as a paused one does, takes
        // its next stream at once, and its record stays tapped.
        if (restingTaps_.insert(old).second)
            viewModelLog().info("Tap for PID %d rests: the process left the sound server but still runs", old);
        return;
    }
    const AppMixerRecord* r = records_.record(old);
    if (r && r->tappedName) {
        auto next = byName.find(*r->tappedName);
        if (next != byName.end() && !records_.isTapped(next->second.pid)) return migrateTap(old, next->second);
    }
    if (service != platform::ServiceState::running) {
        // The server is coming back, and so may the application: its tap waits for it.
        outageTaps_.insert(old);
        return;
    }
    if (outageTaps_.count(old)) {
        // Gone with the server and not back: the tap ends, but the application did not quit.
        viewModelLog().info("Tap for PID %d ended with the sound server; its settings stay saved as tapped", old);
        if (r) parts_.taps.keepNoiseGate(*r);
        return dropVanishedTap(old);
    }

    // The application quit: it is not tapped again by itself at its next launch, but its record
    // stays, so that tapping it again later brings back everything the user set.
    if (r && r->settingsKey && keepSettingsUntapped(*r)) {
        const double now = clock_.monotonicNow();
        std::erase_if(recentQuits_, [now](const auto& quit) { return now - quit.second > kQuitBeforeLossSeconds; });
        recentQuits_.emplace_back(*r->settingsKey, now);
    }
    dropVanishedTap(old);
}

void AppRefresh::dropVanishedTap(ProcessID old) {
    // The recorders belong to the tap: finish the file before the tap goes.
    parts_.recording.stopIfRecording(old);
    engine_.removeTap(old);
    // A solo ends with its process; the others are heard again.
    parts_.controls.endSoloOf(old);
    forgetVanishedProcess(old);
}

void AppRefresh::migrateTap(ProcessID old, const engine::AudioApp& next) {
    const AppMixerRecord previous = *records_.record(old);
    const std::string name = previous.tappedName.value_or(next.name);

    if (previous.recording) parts_.recording.stop(old);
    engine_.removeTap(old);
    forgetVanishedProcess(old);
    if (!engine_.createTap(next.pid, next.audioObjectID)) {
        // Nothing is left to hold the solo: the others must not stay muted for it.
        if (previous.soloed) parts_.controls.applySoloState();
        return;
    }

    // The new process takes the application's whole state, its solo included, so that the next
    // save keeps its equaliser, compressor and effects.
    records_.change(next.pid, kAllAppFields, [&](AppMixerRecord& r) {
        r = previous.migrated(name, TapControl::settingsKey(next));
        r.replay(engine_, next.pid, AppMixerRecord::ReplayMode::newTap,
                 {[this](const std::string& uid) { return parts_.taps.deviceExists(uid); },
                  /*forgetFailedRoute=*/true, /*playingOn=*/std::nullopt});
    });
    if (previous.soloed) parts_.controls.applySoloState();

    viewModelLog().info("Migrated tap for '%s': PID %d → %d", name.c_str(), old, next.pid);
}

bool AppRefresh::keepSettingsUntapped(const AppMixerRecord& r) {
    const std::string& key = *r.settingsKey;
    // Another process of the application still runs tapped under that record.
    for (const auto& [pid, other] : records_.all())
        if (&other != &r && other.tapped && other.settingsKey == key) return false;
    AppSettings kept = settingsStore_.load(key).value_or(r.settings(/*keepPresetsAsHeld=*/false));
    const bool wasTapped = kept.isTapped;
    kept.isTapped = false;
    settingsStore_.save(key, kept);
    parts_.taps.keepNoiseGate(r);
    return wasTapped;
}

void AppRefresh::forgetGoneProcesses(const std::set<ProcessID>& listed) {
    records_.forgetActivityExcept(listed);
    for (auto entry = deadTapRebuildCount_.begin(); entry != deadTapRebuildCount_.end();)
        entry = listed.count(entry->first) || records_.isTapped(entry->first) ? std::next(entry)
                                                                              : deadTapRebuildCount_.erase(entry);
    parts_.levels.forgetGoneExcept(listed);
}

void AppRefresh::forgetVanishedProcess(ProcessID pid) {
    records_.erase(pid);
    deadTapPollCounts_.erase(pid);
    parts_.levels.forgetVanished(pid);
}

void AppRefresh::restoreSavedTaps(const std::vector<engine::AudioApp>& apps) {
    const std::map<std::string, AppSettings> saved = settingsStore_.loadAll();
    for (const auto& app : apps) {
        if (records_.isTapped(app.pid)) continue;
        const std::string key = TapControl::settingsKey(app);
        auto record = saved.find(key);
        if (record == saved.end() || !record->second.isTapped) continue;
        if (!engine_.createTap(app.pid, app.audioObjectID)) continue;
        parts_.taps.recordNewTap(app);
        parts_.taps.restoreSavedSettings(app.pid, record->second);
        parts_.taps.adoptEngineRoute(app.pid);
        viewModelLog().info("Restored tap for '%s' (%s) vol=%f", app.name.c_str(), key.c_str(),
                            static_cast<double>(record->second.volume));
    }
}

std::vector<engine::AudioApp> AppRefresh::findDeadTaps(const std::vector<engine::AudioApp>& apps) {
    std::vector<engine::AudioApp> dead;
    for (ProcessID pid : records_.pidsWhere(&AppMixerRecord::tapped)) {
        const std::uint64_t count = engine_.getCallbackCount(pid);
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
        viewModelLog().error("Dead tap detected for PID %d (%s) — rebuilding (attempt %ld)", pid, app->name.c_str(),
                             static_cast<long>(rebuilds + 1));
    }
    return dead;
}

void AppRefresh::autoTapPlaying(const std::vector<engine::AudioApp>& apps) {
    if (!autoTapEnabled_ || apps.empty()) return;
    for (const auto& app : apps) {
        if (!app.isPlaying || records_.isTapped(app.pid)) continue;
        if (!engine_.createTap(app.pid, app.audioObjectID)) continue;
        parts_.taps.recordNewTap(app);
        // An application tapped before (and untapped, or quit) gets back what the user set.
        parts_.taps.takeSavedSettings(app);
        if (parts_.master.isMuted()) {
            records_.change(app.pid, fieldBit(AppField::muted), [](AppMixerRecord& r) { r.muted = true; });
            engine_.setMuted(app.pid, true);
        }
        parts_.controls.saveSettings(app.pid);
        parts_.taps.adoptEngineRoute(app.pid);
    }
}

}  // namespace tessaphone::control
