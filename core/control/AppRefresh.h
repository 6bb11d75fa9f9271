#pragma once

#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "control/LifetimeToken.h"
#include "control/SettingsStoring.h"
#include "engine/AudioApp.h"
#include "engine/AudioDiscovering.h"
#include "engine/AudioTapping.h"
#include "platform/AudioObjectID.h"
#include "platform/Clock.h"
#include "platform/Executor.h"

namespace tessaphone::control {

class AppControls;
struct AppMixerRecord;
class AppRecords;
class LevelMonitor;
class MasterVolume;
class RecordingControl;
class TapControl;

// Owns the refresh loop and the auto-tap switch: discovery on its own queue, then each result
// brings the taps in line with the processes that run. In this order: publish the list when it
// changed, settle taps whose process is gone (move them to a new process of the same name, else
// drop them with their saved settings), tap again what the saved settings say was tapped, rebuild
// taps whose render callback never ran, tap the playing applications when auto-tap is on, and
// re-pace the level loop.
//
// A restart of the sound server is no application quitting. While the server is lost nothing is
// applied; while it is coming back a tap whose process is missing waits for it (or moves to a new
// process of the same name); a tap that did not come back ends without switching off its saved
// record, and quits noticed just before the loss are taken back, so that every application comes
// back tapped whenever it runs again. Nor is a process that leaves the sound server but still runs:
// its tap rests until its next stream.
class AppRefresh final : public QObject {
    Q_OBJECT

public:
    using ProcessID = platform::ProcessID;

    // What a refresh works with besides the records and the engine.
    struct Parts {
        TapControl& taps;
        AppControls& controls;
        RecordingControl& recording;
        LevelMonitor& levels;
        const MasterVolume& master;
    };

    AppRefresh(AppRecords& records, engine::AudioTapping& engine, std::shared_ptr<engine::AudioDiscovering> discovery,
               SettingsStoring& settingsStore, Parts parts, platform::Executor& executor, const platform::Clock& clock);
    ~AppRefresh() override;

    bool autoTapEnabled() const { return autoTapEnabled_; }
    // Published and saved on every write.
    void setAutoTapEnabled(bool enabled);

    // Queues discovery on the discovery queue and applies its result on the main queue; returns
    // at once. A failed discovery applies nothing.
    void refreshApps();
    // Discovery on the calling (main) thread, then its result applied.
    void refreshAppsSync();
    // Starts the refresh timer at its first interval.
    void startTimer();
    // Keeps the refresh timer at 2 s while a listed application plays, else 10 s; recreated only
    // when the interval changes.
    void updateTimer();
    // Interval of the running refresh timer; absent when there is none.
    std::optional<double> timerInterval() const { return interval_; }
    // Refreshes soon after the audio system tells that an application may have begun to play, so
    // that its saved settings and auto-tap do not wait for the timer; a burst of such notices
    // makes one refresh. The timer stays, for what the audio system does not tell.
    void watchPlaybackStarts();
    // Follows the sound server's state: a loss begins an outage, and each step of its return
    // refreshes at once, so that the taps come back as soon as their processes do.
    void watchServiceState();

signals:
    void autoTapEnabledChanged();
    // A discovery result has been applied: the list, the restored and auto-tapped taps are in place.
    void discoveryApplied();

private:
    void applyDiscoveredApps(const std::vector<engine::AudioApp>& apps);
    void schedule(double interval);
    void playbackStarted();
    void settleVanishedTap(ProcessID old, const std::map<std::string, engine::AudioApp>& byName,
                           platform::ServiceState service);
    void migrateTap(ProcessID old, const engine::AudioApp& next);
    // Ends a vanished tap: its recording, its engine tap, its solo and its record.
    void dropVanishedTap(ProcessID old);
    void serviceStateChanged();
    // Notes an outage that has begun: the taps it finds wait for their processes, and the quits
    // noticed just before it are taken back.
    void beginOutage();
    // Removes a vanished process's record and bookkeeping (its activity time, rebuild count and
    // re-tap count stay). Its recording and solo are ended by the caller first.
    void forgetVanishedProcess(ProcessID pid);
    // Drops what stayed of processes that are neither listed nor tapped (a dropped tap's activity
    // time, rebuild and re-tap counts, kept until the next result): process ids keep coming, and
    // nothing may grow with every application that ever played.
    void forgetGoneProcesses(const std::set<ProcessID>& listed);
    // A quit application's stored record, marked untapped (written from the record when nothing
    // is stored), and its noise gate kept for this run.
    // True when it switched off a record that said tapped.
    bool keepSettingsUntapped(const AppMixerRecord& r);
    void restoreSavedTaps(const std::vector<engine::AudioApp>& apps);
    std::vector<engine::AudioApp> findDeadTaps(const std::vector<engine::AudioApp>& apps);
    void autoTapPlaying(const std::vector<engine::AudioApp>& apps);

    AppRecords& records_;
    engine::AudioTapping& engine_;
    // Shared with the work on the discovery queue, which may still run when the controller goes.
    std::shared_ptr<engine::AudioDiscovering> discovery_;
    SettingsStoring& settingsStore_;
    Parts parts_;
    platform::Executor& executor_;
    const platform::Clock& clock_;
    bool autoTapEnabled_ = false;
    std::map<ProcessID, int> deadTapPollCounts_;
    std::map<ProcessID, int> deadTapRebuildCount_;
    std::shared_ptr<platform::Queue> discoveryQueue_;
    std::unique_ptr<platform::Timer> timer_;
    std::optional<double> interval_;
    bool watchingPlaybackStarts_ = false;
    bool watchingServiceState_ = false;
    // From the loss of the sound server until a result is applied while it runs again: the taps
    // that wait for their processes to come back.
    bool outage_ = false;
    std::set<ProcessID> outageTaps_;
    // Settings keys whose record a quit switched off, with when (monotonic seconds): an
    // application whose audio went because the server was going away did not quit.
    std::vector<std::pair<std::string, double>> recentQuits_;
    // Tapped processes that left the sound server but still run, their taps resting.
    std::set<ProcessID> restingTaps_;
    bool playbackStartRefreshDue_ = false;
    LifetimeToken lifetime_;
};

}  // namespace tessaphone::control
