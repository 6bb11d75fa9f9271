#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "control/AppMixerRecord.h"
#include "control/LifetimeToken.h"
#include "engine/AudioTapping.h"
#include "platform/AudioObjectID.h"
#include "platform/Clock.h"
#include "platform/Executor.h"

namespace tessaphone::platform {
class ProcReader;
}

namespace tessaphone::control {

class AppRecords;
class RecordingControl;

// Owns the level loop: its timer, paced by the windows' visibility, and each tick's work: meter
// levels and activity times; while a window is visible also the compressor and normaliser
// meters, process statistics from /proc (read on the background queue) and the stall check that
// re-creates a tap which has stopped delivering audio.
class LevelMonitor final : public QObject {
    Q_OBJECT

public:
    using ProcessID = platform::ProcessID;
    // Re-creates the tap of a stalled process.
    using Retap = std::function<void(ProcessID)>;

    // Previous CPU-time sample of a process: user and system time in nanoseconds and when.
    struct CPUTimes {
        std::uint64_t user = 0;
        std::uint64_t system = 0;
        double timestamp = 0;  // monotonic seconds
    };

    LevelMonitor(AppRecords& records, engine::AudioTapping& engine, RecordingControl& recording,
                 platform::Executor& executor, const platform::Clock& clock, Retap retap);
    ~LevelMonitor() override;

    bool popoverVisible() const { return popoverVisible_; }
    bool consoleVisible() const { return consoleVisible_; }
    // Every write, also of the same value, re-paces the level loop.
    void setPopoverVisible(bool visible);
    void setConsoleVisible(bool visible);

    // Starts, re-paces or stops the level timer: 1/60 s while a window is visible, else 0.125 s,
    // none while nothing is tapped. Idempotent.
    void updateTimer();
    std::optional<double> timerInterval() const { return interval_; }
    // One reading of every tapped process's levels, published as one row change per process; the
    // body of each tick.
    void poll();
    // Where process statistics are read from: the system's /proc unless a reader is given.
    void setProcessStatsSource(std::shared_ptr<const platform::ProcReader> reader);

    // The stall bookkeeping of a process whose tap goes.
    void forgetStalls(ProcessID pid);
    // What is kept for a vanished process (its re-tap count stays until forgetGoneExcept).
    void forgetVanished(ProcessID pid);
    // Drops the re-tap counts of processes neither in `keep` nor tapped.
    void forgetGoneExcept(const std::set<ProcessID>& keep);

signals:
    // One process's noise gate opened or closed (read while the gate is on).
    void noiseGateOpenChanged(int pid, bool open);
    // A tick of the level loop has published its readings.
    void ticked();

private:
    void tick();
    void stallCheck(ProcessID pid);
    // The compressor and normaliser readings of one tapped process; returns the fields changed.
    AppFields refreshProcessingMeters(ProcessID pid);
    void updateProcessStats();

    AppRecords& records_;
    engine::AudioTapping& engine_;
    RecordingControl& recording_;
    platform::Executor& executor_;
    const platform::Clock& clock_;
    Retap retap_;

    bool popoverVisible_ = false;
    bool consoleVisible_ = false;
    std::unique_ptr<platform::Timer> timer_;
    std::optional<double> interval_;
    int pollCount_ = 0;
    int statsPollCounter_ = 0;
    std::map<ProcessID, CPUTimes> lastCPUTimes_;
    std::shared_ptr<const platform::ProcReader> procReader_;
    std::map<ProcessID, int> stallPollCounts_;
    std::set<ProcessID> hasReceivedAudio_;
    std::map<ProcessID, int> silentSinceAudioCount_;
    std::map<ProcessID, int> consecutiveRetapCount_;
    // One tick's readings of a tapped process: the fields that changed and its RMS when the engine
    // gave one. These lists keep their room from tick to tick, so that a tick allocates nothing.
    struct Reading {
        ProcessID pid;
        AppFields changed = 0;
        std::optional<float> rms;
    };
    std::vector<ProcessID> tapped_;
    std::vector<Reading> readings_;
    LifetimeToken lifetime_;
};

}  // namespace tessaphone::control
