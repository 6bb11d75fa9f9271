#pragma once

#include <QObject>

#include <map>
#include <optional>
#include <set>
#include <vector>

#include "control/AppMixerRecord.h"
#include "engine/AudioApp.h"
#include "platform/AudioObjectID.h"
#include "platform/Clock.h"

namespace tessaphone::control {

class ApplicationsModel;
class TappedChannelsModel;

// Owns the listed applications, one record and one activity time per process id, and the two
// application list models; announces every change of a record to both models as one row change
// with the roles it touched. Main thread only.
class AppRecords final : public QObject {
    Q_OBJECT

public:
    using ProcessID = platform::ProcessID;
    using PIDSet = std::set<ProcessID>;

    // Seconds after its last activity during which an application counts as recently active.
    static constexpr double recentActivityWindow = 60.0;

    explicit AppRecords(QObject* parent = nullptr);

    const std::vector<engine::AudioApp>& audioApps() const { return audioApps_; }
    // The listed application with that pid; null when none is listed.
    const engine::AudioApp* listed(ProcessID pid) const;
    // Publishes a new application list: the models follow it.
    void setAudioApps(std::vector<engine::AudioApp> apps);

    // The record of a process; null when there is none.
    const AppMixerRecord* record(ProcessID pid) const;
    const std::map<ProcessID, AppMixerRecord>& all() const { return records_; }
    bool isTapped(ProcessID pid) const;
    // The processes whose record has `flag` set.
    PIDSet pidsWhere(bool AppMixerRecord::*flag) const;

    // Changes the record of `pid` (made when there is none) and announces the fields touched.
    template <typename F>
    void change(ProcessID pid, AppFields fields, F&& edit) {
        edit(records_[pid]);
        announce(pid, fields);
    }
    // Writes readings into the record of a tapped process without announcing them: the caller
    // announces what changed with refreshRows.
    AppMixerRecord& live(ProcessID pid) { return records_.at(pid); }
    // Removes the whole record of `pid` and announces every field.
    void erase(ProcessID pid);
    // Refreshes the models' rows of pid for these fields, at once or when the outermost Batch ends.
    void refreshRows(ProcessID pid, AppFields fields);
    // While one lives, row changes are collected, so that an operation that changes a record
    // several times reaches the views as one change per row (a tap change as its remove and insert).
    class Batch {
    public:
        explicit Batch(AppRecords& records);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        AppRecords& records_;
    };

    // The last time each process's audio peaked; kept beside the records, also for processes
    // that are no longer tapped.
    // Seconds since the epoch of the process's last activity; absent when never active.
    std::optional<double> lastActiveSeconds(ProcessID pid) const;
    const std::map<ProcessID, platform::WallTime>& lastActiveTimes() const { return lastActiveTime_; }
    void setLastActive(ProcessID pid, platform::WallTime time) { lastActiveTime_[pid] = time; }
    // Drops the activity time of every process that is neither in `keep` nor tapped.
    void forgetActivityExcept(const PIDSet& keep);
    // Announces the activity time of each process whose time moved by a second or more since it
    // was last announced, or that entered or left the recent-activity window: views that sort by
    // activity look again then, not at every loud tick.
    void announceActivity(platform::WallTime now);

    ApplicationsModel* applications() const { return applications_; }
    TappedChannelsModel* tappedChannels() const { return tappedChannels_; }

signals:
    // A record's recording state changed: the number of recording processes may have moved.
    void recordingCountChanged();

private:
    void announce(ProcessID pid, AppFields fields);
    void flushRows();

    std::vector<engine::AudioApp> audioApps_;
    std::map<ProcessID, AppMixerRecord> records_;
    std::map<ProcessID, platform::WallTime> lastActiveTime_;
    struct AnnouncedActivity {
        platform::WallTime time;
        bool recent = false;
    };
    std::map<ProcessID, AnnouncedActivity> announcedActivity_;
    ApplicationsModel* applications_ = nullptr;
    TappedChannelsModel* tappedChannels_ = nullptr;
    int batchDepth_ = 0;
    std::map<ProcessID, AppFields> pendingRows_;
    bool rowsNeedSync_ = false;
};

}  // namespace tessaphone::control
