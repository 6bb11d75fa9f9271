// The level loop's work: meter levels and activity times at every tick; while a window is visible
// also the compressor and normaliser meters, process statistics from /proc (read on the background
// queue) and the stall check that re-creates a tap which has stopped delivering audio.

// Before any Qt header: Log.h declares a member named like Qt's emit macro.
#include "platform/Log.h"

#include "control/MixerViewModel.h"

#include <algorithm>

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

}  // namespace

void MixerViewModel::levelTick() {
    pollLevels();
    if (!(popoverVisible_ || consoleVisible_)) return;
    if (++statsPollCounter_ < kStatsTicks) return;
    statsPollCounter_ = 0;
    updateProcessStats();
}

void MixerViewModel::pollLevels() {
    ++diagPollCount_;
    const bool visible = popoverVisible_ || consoleVisible_;
    const bool stallCheckTick = visible && diagPollCount_ % kStallCheckTicks == 0;

    PIDMap<float> peaks = audioLevels_;
    PIDMap<float> rmsLevels = audioRmsLevels_;
    bool changed = false;
    const PIDSet tapped = tappedPIDs_;
    for (ProcessID pid : tapped) {
        auto published = audioLevels_.find(pid);
        const float publishedPeak = published != audioLevels_.end() ? published->second : 0.0f;
        if (auto level = tapManager_->getAudioLevel(pid)) {
            if (stallCheckTick) stallCheck(pid);
            if (level->peak > kActivityPeak) lastActiveTime_[pid] = clock_.wallNow();
            if (level->peak != publishedPeak) {
                peaks[pid] = level->peak;
                changed = true;
            }
            rmsLevels[pid] = level->rms;
        } else if (publishedPeak > kActivityPeak) {
            // The engine lost the tap: the meter falls to zero once.
            peaks[pid] = 0;
            rmsLevels[pid] = 0;
            changed = true;
        }
    }
    if (changed) {
        publish(audioLevels_, std::move(peaks), &MixerViewModel::audioLevelsChanged);
        publish(audioRmsLevels_, std::move(rmsLevels), &MixerViewModel::audioRmsLevelsChanged);
    }

    if (visible && diagPollCount_ % kProcessingMeterTicks == 0) refreshProcessingMeters();

    const PIDSet recording = recordingPIDs_;
    for (ProcessID pid : recording) {
        const double seconds = tapManager_->recordingDuration(pid);
        modify(recordingDurations_, [&](auto& map) { map[pid] = seconds; }, &MixerViewModel::recordingDurationsChanged);
    }
    if (!recording.empty()) checkRecordingDurations();
}

void MixerViewModel::refreshProcessingMeters() {
    // Both maps are rebuilt whole: a process whose compressor or normaliser is off has no entry.
    PIDMap<std::vector<float>> reduction;
    PIDMap<float> normalisation;
    for (ProcessID pid : tappedPIDs_) {
        if (auto preset = compressorSettings_.find(pid); preset != compressorSettings_.end() && !preset->second.isOff())
            reduction[pid] = tapManager_->getCompressorGainReduction(pid).value_or(std::vector<float>{0, 0, 0});
        if (auto enabled = normalizationEnabled_.find(pid); enabled != normalizationEnabled_.end() && enabled->second)
            normalisation[pid] = tapManager_->getNormalizationGain(pid).value_or(0.0f);
    }
    if (reduction != compressorGainReduction_)
        publish(compressorGainReduction_, std::move(reduction), &MixerViewModel::compressorGainReductionChanged);
    if (normalisation != normalizationGain_)
        publish(normalizationGain_, std::move(normalisation), &MixerViewModel::normalizationGainChanged);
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
    std::vector<ProcessID> pids(tappedPIDs_.begin(), tappedPIDs_.end());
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
                if (tappedPIDs_.count(pid)) lastCPUTimes_[pid] = sample;
            modify(processStats_,
                   [&](auto& map) {
                       for (const auto& [pid, sample] : stats)
                           if (tappedPIDs_.count(pid)) map[pid] = sample;
                   },
                   &MixerViewModel::processStatsChanged);
        });
    });
}

}  // namespace tessaphone::control
