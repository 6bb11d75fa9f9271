#pragma once

#include "platform/pipewire/PipeWireConnection.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace tessaphone::platform {

// When a filter device rests. While no stream of its tap's processes is there (an application that
// paused and closed its stream) and nothing else keeps it busy, the device rests once its input
// has been silent for kQuietCycles cycles in which it played: its filter's links go, so that the
// server no longer runs it (an unlinked filter is not scheduled; pw_filter_set_active does nothing
// in PipeWire 0.3.65), its render procedures see no cycles, and an output that nothing else plays
// to may suspend. By then whatever the procedures still sounded has died away and their meters
// have fallen to nothing. It wakes, linked again, as soon as a stream of the tap's processes
// appears: before the session manager has linked that stream, so that its first cycle is heard.
class PipeWireFilterRest {
public:
    // About 2.7 s at the usual 1024 frames a cycle.
    static constexpr std::uint32_t kQuietCycles = 128;

    // `setAwake` links the filter (true) or unlinks it; `mayRest` says whether nothing but streams
    // keeps the device busy (no handover under way). Both run on the loop thread.
    PipeWireFilterRest(PipeWireConnection& connection, std::function<void(bool awake)> setAwake,
                       std::function<bool()> mayRest);
    ~PipeWireFilterRest();
    PipeWireFilterRest(const PipeWireFilterRest&) = delete;
    PipeWireFilterRest& operator=(const PipeWireFilterRest&) = delete;

    // Loop thread: whether a stream of the tap's processes is there now. One that comes wakes a
    // resting device at once.
    void followStreams(bool present);
    // Loop thread: the filter was made anew, linked.
    void restarted() { resting_ = false; }

    // The real-time callback, once for every cycle in which a render procedure played, with the
    // input pair it read (null where a port had no buffer).
    void cycle(float* const* input, std::uint32_t frames) {
        if (!streamsGone_.load(std::memory_order_relaxed)) {
            quietCycles_ = 0;
            return;
        }
        if (!silent(input, frames)) {
            quietCycles_ = 0;
            return;
        }
        // Told again every kQuietCycles while it stays quiet: a handover that kept the device
        // busy the first time may be over by the next.
        if (++quietCycles_ % kQuietCycles == 0 && event_) pw_loop_signal_event(loop_, event_);
    }

private:
    static bool silent(float* const* input, std::uint32_t frames) {
        for (int c = 0; c < 2; ++c) {
            if (!input[c]) continue;
            for (std::uint32_t i = 0; i < frames; ++i) {
                if (input[c][i] != 0.0f) return false;
            }
        }
        return true;
    }
    // Loop thread, told by the callback: the input has been quiet long enough.
    void quiet();

    pw_loop* loop_;
    spa_source* event_ = nullptr;
    std::function<void(bool)> setAwake_;
    std::function<bool()> mayRest_;
    std::atomic<bool> streamsGone_{false};
    std::uint32_t quietCycles_ = 0;  // real-time thread only
    bool resting_ = false;           // loop thread only
};

}  // namespace tessaphone::platform
