// The level loop's work: meter levels and activity times at every tick; while a window is visible
// also the compressor and normaliser meters, process statistics from /proc (read on the background
// queue) and the stall check that re-creates a tap which has stopped delivering audio.

// Before any Qt header: Log.h declares a member named like Qt's emit macro.
#include "platform/Log.h"

#include "control/MixerViewModel.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "platform/linux/ProcReader.h"

namespace tessaphone::control {

namespace {

// A peak above this counts as activity of the application.
constexpr float kActivityPeak = 0.005f;
// Visible ticks: meters of the dynamics stages every 4th, statistics every 60th, stall check
// every 480th (8 seconds at 60 ticks a second).
constexpr int kProcessingMeterTicks = 4;
constexpr int kStatsTicks = 60;
constexpr int kStallCheckTicks = 480;
// Render callbacks after which a tap counts as running.
constexpr std::uint64_t kRunningCallbacks = 100;
// A stall counted this many times re-creates the tap.
constexpr int kStallsBeforeRetap = 16;
// After this many silent stall checks a tap no longer counts as having delivered audio.
constexpr int kSilentChecksBeforeForgettingAudio = 40;
constexpr double kMaxCPUPercent = 800.0;
constexpr double kBytesPerMiB = 1024.0 * 1024.0;
// A process's activity time is announced again once it has moved by this much.
constexpr std::chrono::seconds kActivityAnnouncement{1};

}  // namespace

void MixerViewModel::levelTick() {
    pollLevels();
    if (!(popoverVisible_ || consoleVisible_)) return;
    if (++statsPollCounter_ < kStatsTicks) return;
    statsPollCounter_ = 0;
    updateProcessStats();
}

void MixerViewModel::pollLevels() {
    const RowBatch batch(*this);
    ++diagPollCount_;
    const bool visible = popoverVisible_ || consoleVisible_;
    const bool stallCheckTick = visible && diagPollCount_ % kStallCheckTicks == 0;
    const bool meterTick = visible && diagPollCount_ % kProcessingMeterTicks == 0;

    // One announcement per process whose readings changed, naming only those readings.
    std::vector<std::pair<ProcessID, AppFields>> changed;
    // The RMS readings are published with the peaks, on ticks where a peak moved.
    std::vector<std::pair<ProcessID, float>> rmsLevels;
    bool anyPeakChanged = false;
    const PIDSet tapped = pidsWhere(&AppMixerRecord::tapped);
    changed.reserve(tapped.size());
    rmsLevels.reserve(tapped.size());
    for (ProcessID pid : tapped) {
        AppFields rowChanged = 0;
        const float publishedPeak = records_.at(pid).peak.value_or(0.0f);
        if (auto level = tapManager_->getAudioLevel(pid)) {
            if (stallCheckTick) stallCheck(pid);
            if (level->peak > kActivityPeak) lastActiveTime_[pid] = clock_.wallNow();
            if (level->peak != publishedPeak) {
                records_.at(pid).peak = level->peak;
                rowChanged |= fieldBit(AppField::peak);
                anyPeakChanged = true;
            }
            rmsLevels.emplace_back(pid, level->rms);
        } else if (publishedPeak > kActivityPeak) {
            // The engine lost the tap: the meter falls to zero once.
            records_.at(pid).peak = 0.0f;
            rmsLevels.emplace_back(pid, 0.0f);
            rowChanged |= fieldBit(AppField::peak);
            anyPeakChanged = true;
        }
        AppMixerRecord& live = records_.at(pid);
        if (live.noiseGateEnabled.value_or(false)) {
            const bool open = tapManager_->isNoiseGateOpen(pid).value_or(true);
            if (live.gateOpen != open) {
                live.gateOpen = open;
                rowChanged |= fieldBit(AppField::gateOpen);
                emit noiseGateOpenChanged(pid, open);
            }
        }
        if (meterTick) rowChanged |= refreshProcessingMeters(pid);
        changed.emplace_back(pid, rowChanged);
    }

    if (anyPeakChanged) {
        // Both lists are in process order, and every process with a reading has an entry.
        auto entry = changed.begin();
        for (const auto& [pid, rms] : rmsLevels) {
            while (entry->first != pid) ++entry;
            AppMixerRecord& live = records_.at(pid);
            const bool moved = live.rms.value_or(0.0f) != rms;
            live.rms = rms;
            if (moved) entry->second |= fieldBit(AppField::rms);
        }
    }
    for (ProcessID pid : pidsWhere(&AppMixerRecord::recording)) {
        const double seconds = tapManager_->recordingDuration(pid);
        AppMixerRecord& live = records_.at(pid);
        if (live.recordingDuration == seconds) continue;
        live.recordingDuration = seconds;
        // The batch makes it one change of the row with its other readings.
        refreshRows(pid, fieldBit(AppField::recordingDuration));
    }
    // Each changed row once, with the readings that changed.
    for (const auto& [pid, fieldsChanged] : changed)
        if (fieldsChanged) refreshRows(pid, fieldsChanged);
    announceActivity();
    if (!pidsWhere(&AppMixerRecord::recording).empty()) checkRecordingDurations();
}

void MixerViewModel::announceActivity() {
    const platform::WallTime now = clock_.wallNow();
    for (auto shown = announcedActivity_.begin(); shown != announcedActivity_.end();)
        shown = lastActiveTime_.count(shown->first) ? std::next(shown) : announcedActivity_.erase(shown);
    for (const auto& [pid, last] : lastActiveTime_) {
        const bool recent = std::chrono::duration<double>(now - last).count() < recentActivityWindow;
        auto shown = announcedActivity_.find(pid);
        if (shown != announcedActivity_.end() && std::chrono::abs(last - shown->second.time) < kActivityAnnouncement &&
            shown->second.recent == recent)
            continue;
        announcedActivity_[pid] = {last, recent};
        refreshRows(pid, fieldBit(AppField::activity));
    }
}

AppFields MixerViewModel::refreshProcessingMeters(ProcessID pid) {
    // A process whose compressor or normaliser is off has no reading.
    AppMixerRecord& r = records_.at(pid);
    std::optional<std::vector<float>> reduction;
    if (r.compressor && !r.compressor->isOff())
        reduction = tapManager_->getCompressorGainReduction(pid).value_or(std::vector<float>{0, 0, 0});
    std::optional<float> normalisation;
    if (r.normalizationEnabled.value_or(false)) normalisation = tapManager_->getNormalizationGain(pid).value_or(0.0f);
    AppFields changed = 0;
    if (reduction != r.gainReduction) {
        r.gainReduction = std::move(reduction);
        changed |= fieldBit(AppField::gainReduction);
    }
    if (normalisation != r.normalizationGain) {
        r.normalizationGain = normalisation;
        changed |= fieldBit(AppField::normalizationGain);
    }
    return changed;
}

void MixerViewModel::stallCheck(ProcessID pid) {
    const std::uint64_t callbacks = tapManager_->getCallbackCount(pid);
    const auto diagnostics = tapManager_->getDiagnostics(pid);
    const float input = diagnostics ? diagnostics->inPeak : 0.0f;

    if (input > 0) {
        // The tap delivers audio: whatever was counted against it is forgiven.
        hasReceivedAudio_.insert(pid);
        stallPollCounts_.erase(pid);
        silentSinceAudioCount_.erase(pid);
        consecutiveRetapCount_.erase(pid);
    } else if (hasReceivedAudio_.count(pid) && ++silentSinceAudioCount_[pid] >= kSilentChecksBeforeForgettingAudio) {
        hasReceivedAudio_.erase(pid);
        silentSinceAudioCount_.erase(pid);
    }

    // After a re-creation the tap is not counted again until it has delivered audio.
    const bool stalled = !consecutiveRetapCount_.count(pid) &&
                         (callbacks == 0 || (callbacks > kRunningCallbacks && input == 0 && !hasReceivedAudio_.count(pid)));
    if (!stalled) return;
    if (++stallPollCounts_[pid] < kStallsBeforeRetap) return;
    const bool isListed = std::any_of(audioApps_.begin(), audioApps_.end(),
                                      [pid](const engine::AudioApp& app) { return app.pid == pid; });
    if (isListed) {
        retap(pid);
        hasReceivedAudio_.erase(pid);
        silentSinceAudioCount_.erase(pid);
        consecutiveRetapCount_[pid] = 1;
    }
    stallPollCounts_[pid] = 0;
}

void MixerViewModel::setProcessStatsSource(std::shared_ptr<const platform::ProcReader> reader) {
    procReader_ = std::move(reader);
}

void MixerViewModel::updateProcessStats() {
    if (!procReader_) procReader_ = std::make_shared<const platform::ProcReader>();
    // The background work sees only what is copied here; the results come back to the main queue.
    const PIDSet tapped = pidsWhere(&AppMixerRecord::tapped);
    const std::vector<ProcessID> pids(tapped.begin(), tapped.end());
    // The tap's real format is known once the sound server has negotiated it.
    for (ProcessID pid : pids) {
        auto format = tapManager_->streamFormat(pid);
        if (format != records_.at(pid).tapFormat)
            change(pid, fieldBit(AppField::tapFormat), [&](AppMixerRecord& r) { r.tapFormat = format; });
    }
    PIDMap<CPUTimes> previous = lastCPUTimes_;
    std::weak_ptr<int> alive = lifetime_;
    platform::Queue* mainQueue = &executor_.main();
    const platform::Clock* clock = &clock_;
    executor_.background().post([=, this, reader = procReader_, previous = std::move(previous)] {
        const double now = clock->monotonicNow();
        PIDMap<CPUTimes> times;
        PIDMap<ProcessStats> stats;
        for (ProcessID pid : pids) {
            const auto info = reader->taskInfo(pid);
            if (!info) continue;  // gone or unreadable: its previous sample stays
            const std::uint64_t total = info->totalUserNanoseconds + info->totalSystemNanoseconds;
            double cpu = 0;
            if (auto before = previous.find(pid); before != previous.end()) {
                const double elapsed = now - before->second.timestamp;
                const std::uint64_t totalBefore = before->second.user + before->second.system;
                if (elapsed > 0 && total > totalBefore)
                    cpu = std::clamp(double(total - totalBefore) / 1e9 / elapsed * 100.0, 0.0, kMaxCPUPercent);
            }
            times[pid] = CPUTimes{info->totalUserNanoseconds, info->totalSystemNanoseconds, now};
            stats[pid] = ProcessStats{cpu, double(info->residentBytes) / kBytesPerMiB, int(info->threadCount),
                                      double(info->virtualBytes) / kBytesPerMiB};
        }
        mainQueue->post([this, alive, times = std::move(times), stats = std::move(stats)] {
            if (!alive.lock()) return;
            // A process untapped or gone meanwhile gets no entry back.
            for (const auto& [pid, sample] : times)
                if (isTapped(pid)) lastCPUTimes_[pid] = sample;
            for (const auto& [pid, sample] : stats) {
                if (!isTapped(pid)) continue;
                AppMixerRecord& r = records_.at(pid);
                if (r.processStats == sample) continue;
                r.processStats = sample;
                refreshRows(pid, fieldBit(AppField::processStats));
            }
        });
    });
}

}  // namespace tessaphone::control
