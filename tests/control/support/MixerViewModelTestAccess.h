#pragma once

#include "control/AppControls.h"
#include "control/AppRecords.h"
#include "control/AppRefresh.h"
#include "control/LevelMonitor.h"
#include "control/MasterVolume.h"
#include "control/MixerViewModel.h"

namespace tessaphone::control {

// Reaches the bookkeeping that the controller's parts keep to themselves, so that tests can set
// up the states other parts leave behind.
struct MixerViewModelTestAccess {
    template <typename M>
    static auto& stallPollCounts(M& m) { return m.levels_->stallPollCounts_; }
    template <typename M>
    static auto& hasReceivedAudio(M& m) { return m.levels_->hasReceivedAudio_; }
    template <typename M>
    static auto& silentSinceAudioCount(M& m) { return m.levels_->silentSinceAudioCount_; }
    template <typename M>
    static auto& consecutiveRetapCount(M& m) { return m.levels_->consecutiveRetapCount_; }
    template <typename M>
    static auto& deadTapPollCounts(M& m) { return m.refresh_->deadTapPollCounts_; }
    template <typename M>
    static auto& deadTapRebuildCount(M& m) { return m.refresh_->deadTapRebuildCount_; }
    // The record of a process, made when there is none.
    static AppMixerRecord& record(MixerViewModel& m, MixerViewModel::ProcessID pid) { return m.records_->records_[pid]; }
    template <typename M>
    static auto& lastCPUTimes(M& m) { return m.levels_->lastCPUTimes_; }
    template <typename M>
    static auto& lastActiveTime(M& m) { return m.records_->lastActiveTime_; }
    static platform::Queue& masterVolumeQueue(MixerViewModel& m) { return m.master_->writeQueue(); }
    static const MixerViewModel::PIDSet& preSoloMutedPIDs(const MixerViewModel& m) {
        return m.controls_->preSoloMutedPIDs();
    }
    static bool hasHotkeyManager(const MixerViewModel& m) { return m.hotkeyManager_ != nullptr; }
};

}  // namespace tessaphone::control
