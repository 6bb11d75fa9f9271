#include "control/LevelMonitor.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "control/AppRecords.h"
#include "control/RecordingControl.h"
#include "platform/linux/ProcReader.h"

namespace tessaphone::control {

namespace {

constexpr double kIntervalVisible = 1.0 / 60.0;
constexpr double kIntervalHidden = 0.125;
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

}  // namespace

LevelMonitor::LevelMonitor(AppRecords& records, engine::AudioTapping& engine, RecordingControl& recording,
                           platform::Executor& executor, const platform::Clock& clock, Retap retap)
    : records_(records),
      engine_(engine),
      recording_(recording),
      executor_(executor),
      clock_(clock),
      retap_(std::move(retap)) {}

LevelMonitor::~LevelMonitor() {
    lifetime_.reset();
    if (timer_) timer_->cancel();
}

void LevelMonitor::setPopoverVisible(bool visible) {
    popoverVisible_ = visible;
    updateTimer();
}

void LevelMonitor::setConsoleVisible(bool visible) {
    consoleVisible_ = visible;
    updateTimer();
}

void LevelMonitor::updateTimer() {
    const double wanted = (popoverVisible_ || consoleVisible_) ? kIntervalVisible : kIntervalHidden;
    if (records_.pidsWhere(&AppMixerRecord::tapped).empty()) {
        if (timer_) timer_->cancel();
        timer_.reset();
        interval_.reset();
        return;
    }
    if (timer_ && interval_ == wanted) return;
    if (timer_) timer_->cancel();
    interval_ = wanted;
    timer_ = executor_.main().scheduleRepeating(platform::Seconds(wanted), lifetime_.guard([this] { tick(); }));
}

void LevelMonitor::tick() {
    poll();
    emit ticked();
    if (!(popoverVisible_ || consoleVisible_)) return;
    if (++statsPollCounter_ < kStatsTicks) return;
    statsPollCounter_ = 0;
    updateProcessStats();
}

void LevelMonitor::poll() {
    const AppRecords::Batch batch(records_);
    ++pollCount_;
    const bool visible = popoverVisible_ || consoleVisible_;
    const bool stallCheckTick = visible && pollCount_ % kStallCheckTicks == 0;
    const bool meterTick = visible && pollCount_ % kProcessingMeterTicks == 0;

    // The tapped processes first: a re-tap from the stall check may change the records.
    tapped_.clear();
    for (const auto& [pid, record] : records_.all())
        if (record.tapped) tapped_.push_back(pid);
    readings_.clear();
    bool anyPeakChanged = false;
    for (ProcessID pid : tapped_) {
        Reading reading{pid, 0, std::nullopt};
        const float publishedPeak = records_.live(pid).peak.value_or(0.0f);
        if (auto level = engine_.getAudioLevel(pid)) {
            if (stallCheckTick) stallCheck(pid);
            if (level->peak > kActivityPeak) records_.setLastActive(pid, clock_.wallNow());
            if (level->peak != publishedPeak) {
                records_.live(pid).peak = level->peak;
                reading.changed |= fieldBit(AppField::peak);
                anyPeakChanged = true;
            }
            reading.rms = level->rms;
        } else if (publishedPeak > kActivityPeak) {
            // The engine lost the tap: the meter falls to zero once.
            records_.live(pid).peak = 0.0f;
            reading.rms = 0.0f;
            reading.changed |= fieldBit(AppField::peak);
            anyPeakChanged = true;
        }
        AppMixerRecord& live = records_.live(pid);
        if (live.noiseGateEnabled.value_or(false)) {
            const bool open = engine_.isNoiseGateOpen(pid).value_or(true);
            if (live.gateOpen != open) {
                live.gateOpen = open;
                reading.changed |= fieldBit(AppField::gateOpen);
                emit noiseGateOpenChanged(pid, open);
            }
        }
        if (meterTick) reading.changed |= refreshProcessingMeters(pid);
        readings_.push_back(reading);
    }

    // The RMS readings are published with the peaks, on ticks where a peak moved.
    if (anyPeakChanged) {
        for (Reading& reading : readings_) {
            if (!reading.rms) continue;
            AppMixerRecord& live = records_.live(reading.pid);
            if (live.rms.value_or(0.0f) != *reading.rms) reading.changed |= fieldBit(AppField::rms);
            live.rms = reading.rms;
        }
    }
    const std::set<ProcessID> recording = records_.pidsWhere(&AppMixerRecord::recording);
    for (ProcessID pid : recording) {
        const double seconds = engine_.recordingDuration(pid);
        AppMixerRecord& live = records_.live(pid);
        if (live.recordingDuration == seconds) continue;
        live.recordingDuration = seconds;
        // The batch makes it one change of the row with its other readings.
        records_.refreshRows(pid, fieldBit(AppField::recordingDuration));
    }
    // Each changed row once, with the readings that changed.
    for (const Reading& reading : readings_)
        if (reading.changed) records_.refreshRows(reading.pid, reading.changed);
    records_.announceActivity(clock_.wallNow());
    if (!recording.empty()) recording_.checkDurations();
}

AppFields LevelMonitor::refreshProcessingMeters(ProcessID pid) {
    // A process whose compressor or normaliser is off has no reading.
    AppMixerRecord& r = records_.live(pid);
    std::optional<std::vector<float>> reduction;
    if (r.compressor && !r.compressor->isOff())
        reduction = engine_.getCompressorGainReduction(pid).value_or(std::vector<float>{0, 0, 0});
    std::optional<float> normalisation;
    if (r.normalizationEnabled.value_or(false)) normalisation = engine_.getNormalizationGain(pid).value_or(0.0f);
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

void LevelMonitor::stallCheck(ProcessID pid) {
    const std::uint64_t callbacks = engine_.getCallbackCount(pid);
    const auto diagnostics = engine_.getDiagnostics(pid);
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
    if (records_.listed(pid)) {
        retap_(pid);
        hasReceivedAudio_.erase(pid);
        silentSinceAudioCount_.erase(pid);
        consecutiveRetapCount_[pid] = 1;
    }
    stallPollCounts_[pid] = 0;
}

void LevelMonitor::forgetStalls(ProcessID pid) {
    stallPollCounts_.erase(pid);
    hasReceivedAudio_.erase(pid);
    silentSinceAudioCount_.erase(pid);
}

void LevelMonitor::forgetVanished(ProcessID pid) {
    forgetStalls(pid);
    lastCPUTimes_.erase(pid);
}

void LevelMonitor::forgetGoneExcept(const std::set<ProcessID>& keep) {
    for (auto entry = consecutiveRetapCount_.begin(); entry != consecutiveRetapCount_.end();)
        entry = keep.count(entry->first) || records_.isTapped(entry->first) ? std::next(entry)
                                                                            : consecutiveRetapCount_.erase(entry);
}

void LevelMonitor::setProcessStatsSource(std::shared_ptr<const platform::ProcReader> reader) {
    procReader_ = std::move(reader);
}

void LevelMonitor::updateProcessStats() {
    if (!procReader_) procReader_ = std::make_shared<const platform::ProcReader>();
    // The background work sees only what is copied here; the results come back to the main queue.
    const std::set<ProcessID> tapped = records_.pidsWhere(&AppMixerRecord::tapped);
    const std::vector<ProcessID> pids(tapped.begin(), tapped.end());
    // The tap's real format is known once the sound server has negotiated it.
    for (ProcessID pid : pids) {
        auto format = engine_.streamFormat(pid);
        if (format != records_.record(pid)->tapFormat)
            records_.change(pid, fieldBit(AppField::tapFormat), [&](AppMixerRecord& r) { r.tapFormat = format; });
    }
    std::map<ProcessID, CPUTimes> previous = lastCPUTimes_;
    std::weak_ptr<int> alive = lifetime_.weak();
    platform::Queue* mainQueue = &executor_.main();
    const platform::Clock* clock = &clock_;
    executor_.background().post([=, this, reader = procReader_, previous = std::move(previous)] {
        const double now = clock->monotonicNow();
        std::map<ProcessID, CPUTimes> times;
        std::map<ProcessID, ProcessStats> stats;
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
                if (records_.isTapped(pid)) lastCPUTimes_[pid] = sample;
            for (const auto& [pid, sample] : stats) {
                if (!records_.isTapped(pid)) continue;
                AppMixerRecord& r = records_.live(pid);
                if (r.processStats == sample) continue;
                r.processStats = sample;
                records_.refreshRows(pid, fieldBit(AppField::processStats));
            }
        });
    });
}

}  // namespace tessaphone::control
