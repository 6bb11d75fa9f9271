/*
 * Decides when a filter device rests. The callback signals a loop event after each run of
 * kQuietCycles silent cycles. quiet then unlinks through setAwake, but only if the streams are
 * gone and mayRest agrees; followStreams relinks once a stream comes back.
 */
#include "platform/pipewire/PipeWireFilterRest.h"

namespace tessaphone::platform {

PipeWireFilterRest::PipeWireFilterRest(PipeWireConnection& connection, std::function<void(bool awake)> setAwake,
                                       std::function<bool()> mayRest)
    : loop_(connection.loop()), setAwake_(std::move(setAwake)), mayRest_(std::move(mayRest)) {
    auto due = [](void* data, std::uint64_t) { static_cast<PipeWireFilterRest*>(data)->quiet(); };
    event_ = pw_loop_add_event(loop_, due, this);
}

PipeWireFilterRest::~PipeWireFilterRest() {
    if (event_) pw_loop_destroy_source(loop_, event_);
}

void PipeWireFilterRest::followStreams(bool present) {
    streamsGone_.store(!present, std::memory_order_relaxed);
    // Only a resting device is woken; a stream seen while it is awake changes nothing.
    if (!present || !resting_) return;
    resting_ = false;
    setAwake_(true);
}

void PipeWireFilterRest::quiet() {
    if (resting_ || !streamsGone_.load(std::memory_order_relaxed) || !mayRest_()) return;
    resting_ = true;
    setAwake_(false);
}

}  // namespace tessaphone::platform
