// The per-process records and the announcement of each change to the list models.

#include "control/MixerViewModel.h"

#include "control/AppListModel.h"
#include "control/OutputDevicesModel.h"
#include "control/ProfilesModel.h"

namespace tessaphone::control {

// Returns a pointer to the record stored under the pid, or null when none exists; the predicates
// below read a missing record as false.
const AppMixerRecord* MixerViewModel::record(ProcessID pid) const {
    auto found = records_.find(pid);
    return found != records_.end() ? &found->second : nullptr;
}

bool MixerViewModel::isTapped(int pid) const {
    const AppMixerRecord* r = record(pid);
    return r && r->tapped;
}

bool MixerViewModel::isMuted(int pid) const {
    const AppMixerRecord* r = record(pid);
    return r && r->muted;
}

bool MixerViewModel::isRecording(int pid) const {
    const AppMixerRecord* r = record(pid);
    return r && r->recording;
}

// Takes a pointer to any bool member of the record and collects the pids whose flag is set. For
// example, &AppMixerRecord::recording gives the recording processes.
MixerViewModel::PIDSet MixerViewModel::pidsWhere(bool AppMixerRecord::*flag) const {
    PIDSet pids;
    for (const auto& [pid, r] : records_)
        if (r.*flag) pids.insert(pid);
    return pids;
}

// Each call scans every record.
int MixerViewModel::recordingCount() const { return static_cast<int>(pidsWhere(&AppMixerRecord::recording).size()); }

// Any change that touches the recording bit also tells the views that the count may have moved.
void MixerViewModel::announce(ProcessID pid, AppFields changed) {
    refreshRows(pid, changed);
    if (changed & fieldBit(AppField::recording)) emit recordingCountChanged();
}

// Inside a RowBatch, the changes for one pid are OR-ed together. For example, a volume change
// followed by a mute change reaches the models as one fieldsChanged call carrying both bits.
void MixerViewModel::refreshRows(ProcessID pid, AppFields changed) {
    pendingRows_[pid] |= changed;
    if (rowBatchDepth_ == 0) flushRows();
}

void MixerViewModel::flushRows() {
    // Pending changes and the sync flag are taken and cleared before any model hears of them, so
    // changes made from a model's slots start a new batch.
    const PIDMap<AppFields> pending = std::exchange(pendingRows_, {});
    bool resync = std::exchange(rowsNeedSync_, false);
    // A change of tap state can add or remove rows, so it forces a sync just as syncAppRows does.
    for (const auto& [pid, changed] : pending) resync = resync || (changed & fieldBit(AppField::tap));
    for (AppListModel* model : {static_cast<AppListModel*>(applications_), static_cast<AppListModel*>(tappedChannels_)}) {
        // A row inserted now is read whole by its views; the others get the roles that changed.
        const std::set<ProcessID> inserted = resync ? model->sync() : std::set<ProcessID>{};
        for (const auto& [pid, changed] : pending)
            if (!inserted.count(pid)) model->fieldsChanged(pid, changed & ~fieldBit(AppField::tap));
    }
}

// Batches nest: only the outermost destructor flushes.
MixerViewModel::RowBatch::RowBatch(MixerViewModel& mixer) : mixer_(mixer) { ++mixer_.rowBatchDepth_; }

MixerViewModel::RowBatch::~RowBatch() {
    if (--mixer_.rowBatchDepth_ == 0) mixer_.flushRows();
}

void MixerViewModel::eraseRecord(ProcessID pid) {
    // Nothing is announced for a pid that has no record; an erased record announces every field.
    if (!records_.erase(pid)) return;
    announce(pid, kAllAppFields);
}

void MixerViewModel::syncAppRows() {
    // The sync request is kept until the next flush, so many requests within a batch produce one
    // sync per model.
    rowsNeedSync_ = true;
    if (rowBatchDepth_ == 0) flushRows();
}

QObject* MixerViewModel::applicationsModel() const { return applications_; }
QObject* MixerViewModel::tappedChannelsModel() const { return tappedChannels_; }
QObject* MixerViewModel::outputDevicesModel() const { return outputDevices_; }
QObject* MixerViewModel::profilesModel() const { return profiles_; }

}  // namespace tessaphone::control
