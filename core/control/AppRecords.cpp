/*
 * Keeps the listed applications, one mixer record and one activity time per process, and turns
 * each change into row updates on the two list models. Changes are merged by OR into pendingRows_
 * as field bits per pid. While a Batch lives (batchDepth_ above zero) they wait; otherwise
 * flushRows runs at once. A flush first resyncs the models' rows when the list was replaced or a
 * tap field changed, then sends the changed roles of rows not inserted by that resync.
 */
#include "control/AppRecords.h"

#include <chrono>
#include <iterator>
#include <utility>

#include "control/AppListModel.h"

namespace tessaphone::control {

namespace {

// A process's activity time is announced again once it has moved by this much.
constexpr std::chrono::seconds kActivityAnnouncement{1};

}  // namespace

AppRecords::AppRecords(QObject* parent)
    : QObject(parent),
      applications_(new ApplicationsModel(*this, this)),
      tappedChannels_(new TappedChannelsModel(*this, this)) {}

// Linear scan; the pointer points into audioApps_, so the next setAudioApps invalidates it.
const engine::AudioApp* AppRecords::listed(ProcessID pid) const {
    for (const auto& app : audioApps_)
        if (app.pid == pid) return &app;
    return nullptr;
}

void AppRecords::setAudioApps(std::vector<engine::AudioApp> apps) {
    audioApps_ = std::move(apps);
    rowsNeedSync_ = true;
    if (batchDepth_ == 0) flushRows();
}

const AppMixerRecord* AppRecords::record(ProcessID pid) const {
    auto found = records_.find(pid);
    return found != records_.end() ? &found->second : nullptr;
}

bool AppRecords::isTapped(ProcessID pid) const {
    const AppMixerRecord* r = record(pid);
    return r && r->tapped;
}

AppRecords::PIDSet AppRecords::pidsWhere(bool AppMixerRecord::*flag) const {
    PIDSet pids;
    for (const auto& [pid, r] : records_)
        if (r.*flag) pids.insert(pid);
    return pids;
}

void AppRecords::erase(ProcessID pid) {
    // map::erase returns the number removed, so an unknown pid announces nothing.
    if (!records_.erase(pid)) return;
    announce(pid, kAllAppFields);
}

void AppRecords::announce(ProcessID pid, AppFields changed) {
    refreshRows(pid, changed);
    if (changed & fieldBit(AppField::recording)) emit recordingCountChanged();
}

void AppRecords::refreshRows(ProcessID pid, AppFields changed) {
    pendingRows_[pid] |= changed;
    if (batchDepth_ == 0) flushRows();
}

void AppRecords::flushRows() {
    // The pending map and the sync flag are both cleared before any model is touched, so the flush
    // works on a fixed snapshot.
    const std::map<ProcessID, AppFields> pending = std::exchange(pendingRows_, {});
    bool resync = std::exchange(rowsNeedSync_, false);
    // A tap bit changes which rows the tapped-channels model holds, so it forces a sync. The bit
    // itself is masked out below and never reaches a model as a role.
    for (const auto& [pid, changed] : pending) resync = resync || (changed & fieldBit(AppField::tap));
    for (AppListModel* model : {static_cast<AppListModel*>(applications_), static_cast<AppListModel*>(tappedChannels_)}) {
        // A row inserted now is read whole by its views; the others get the roles that changed.
        const std::set<ProcessID> inserted = resync ? model->sync() : std::set<ProcessID>{};
        for (const auto& [pid, changed] : pending)
            if (!inserted.count(pid)) model->fieldsChanged(pid, changed & ~fieldBit(AppField::tap));
    }
}

AppRecords::Batch::Batch(AppRecords& records) : records_(records) { ++records_.batchDepth_; }

// Only the outermost Batch flushes: with two nested, depth goes from 2 to 1 without a flush, then
// from 1 to 0 with one.
AppRecords::Batch::~Batch() {
    if (--records_.batchDepth_ == 0) records_.flushRows();
}

std::optional<double> AppRecords::lastActiveSeconds(ProcessID pid) const {
    auto last = lastActiveTime_.find(pid);
    if (last == lastActiveTime_.end()) return std::nullopt;
    return std::chrono::duration<double>(last->second.time_since_epoch()).count();
}

void AppRecords::forgetActivityExcept(const PIDSet& keep) {
    // A tapped process keeps its time even when no longer listed.
    for (auto entry = lastActiveTime_.begin(); entry != lastActiveTime_.end();)
        entry = keep.count(entry->first) || isTapped(entry->first) ? std::next(entry) : lastActiveTime_.erase(entry);
}

void AppRecords::announceActivity(platform::WallTime now) {
    // Forgotten times lose their announcement, so a later time for that pid is announced afresh.
    for (auto shown = announcedActivity_.begin(); shown != announcedActivity_.end();)
        shown = lastActiveTime_.count(shown->first) ? std::next(shown) : announcedActivity_.erase(shown);
    for (const auto& [pid, last] : lastActiveTime_) {
        const bool recent = std::chrono::duration<double>(now - last).count() < recentActivityWindow;
        auto shown = announcedActivity_.find(pid);
        // Example: a process announced at 10.0 s that is now at 10.6 s and still recent is
        // skipped. At 11.2 s the 1.2 s move is announced. So is an unchanged time once it passes
        // the 60 s window.
        if (shown != announcedActivity_.end() && std::chrono::abs(last - shown->second.time) < kActivityAnnouncement &&
            shown->second.recent == recent)
            continue;
        announcedActivity_[pid] = {last, recent};
        // Goes through refreshRows, so it joins an open Batch instead of flushing alone.
        refreshRows(pid, fieldBit(AppField::activity));
    }
}

}  // namespace tessaphone::control
