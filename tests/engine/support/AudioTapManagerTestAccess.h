#pragma once

#include "engine/AudioTapManager.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tessaphone::engine {

// Reaches what the tap manager keeps to itself (its listeners, a tap's record, ids and recorders),
// so that tests can look at what an operation left behind. Each read takes the manager's lock.
struct AudioTapManagerTestAccess {
    using ProcessID = platform::ProcessID;
    using AudioObjectID = platform::AudioObjectID;

    static bool deviceListenerInstalled(const AudioTapManager& m) { return m.deviceListenerInstalled_; }
    static bool defaultOutputListenerInstalled(const AudioTapManager& m) { return m.defaultOutputListenerInstalled_; }
    static std::optional<std::string> lastDefaultOutputUID(const AudioTapManager& m) { return m.lastDefaultOutputUID_; }
    // The record of a tap; null without a tap.
    static std::shared_ptr<const TapState> tapRecord(AudioTapManager& m, ProcessID pid) {
        AudioTapManager::Guard guard(m);
        return m.find(pid);
    }
    // The watched Bluetooth output of a tap (0 for none); absent without a tap.
    static std::optional<AudioObjectID> btOutputDeviceID(AudioTapManager& m, ProcessID pid) {
        auto state = tapRecord(m, pid);
        return state ? std::optional(state->btOutputDeviceID) : std::nullopt;
    }
    // The process tap of a tap; absent without a tap.
    static std::optional<AudioObjectID> tapID(AudioTapManager& m, ProcessID pid) {
        auto state = tapRecord(m, pid);
        return state ? std::optional(state->tapID) : std::nullopt;
    }
    // The tap's stream format as the record holds it; absent without a tap.
    static std::optional<std::pair<double, int>> tapFormat(AudioTapManager& m, ProcessID pid) {
        auto state = tapRecord(m, pid);
        return state ? std::optional(std::make_pair(state->sampleRate, state->channels)) : std::nullopt;
    }
    // The processed and raw recorders of a tap; null without a tap.
    static AudioRecorder* recorder(AudioTapManager& m, ProcessID pid) {
        auto state = tapRecord(m, pid);
        return state ? state->recorder.get() : nullptr;
    }
    static AudioRecorder* dryRecorder(AudioTapManager& m, ProcessID pid) {
        auto state = tapRecord(m, pid);
        return state ? state->dryRecorder.get() : nullptr;
    }
};

}  // namespace tessaphone::engine
