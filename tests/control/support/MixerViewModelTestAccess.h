#pragma once

#include "control/MixerViewModel.h"

namespace tessaphone::control {

// Reaches the controller's private bookkeeping, which other parts of the controller write, so
// that tests can set up the states those parts leave behind.
struct MixerViewModelTestAccess {
    template <typename M>
    static auto& stallPollCounts(M& m) { return m.stallPollCounts_; }
    template <typename M>
    static auto& hasReceivedAudio(M& m) { return m.hasReceivedAudio_; }
    template <typename M>
    static auto& silentSinceAudioCount(M& m) { return m.silentSinceAudioCount_; }
    template <typename M>
    static auto& consecutiveRetapCount(M& m) { return m.consecutiveRetapCount_; }
    template <typename M>
    static auto& deadTapPollCounts(M& m) { return m.deadTapPollCounts_; }
    template <typename M>
    static auto& deadTapRebuildCount(M& m) { return m.deadTapRebuildCount_; }
    // The record of a process, made when there is none.
    static AppMixerRecord& record(MixerViewModel& m, MixerViewModel::ProcessID pid) { return m.records_[pid]; }
    template <typename M>
    static auto& lastCPUTimes(M& m) { return m.lastCPUTimes_; }
    template <typename M>
    static auto& lastActiveTime(M& m) { return m.lastActiveTime_; }
    static platform::Queue& masterVolumeQueue(MixerViewModel& m) { return *m.masterVolumeQueue_; }
    static const MixerViewModel::PIDSet& preSoloMutedPIDs(const MixerViewModel& m) { return m.preSoloMutedPIDs_; }
    static bool hasHotkeyManager(const MixerViewModel& m) { return m.hotkeyManager_ != nullptr; }
};

}  // namespace tessaphone::control
