#include "platform/pipewire/PipeWireHandoverCycle.h"

#include <algorithm>

namespace tessaphone::platform {

namespace {

bool carriesSound(float* const* channels, std::uint32_t frames, int count = 2) {
    return std::any_of(channels, channels + count, [&](const float* channel) {
        return channel && std::any_of(channel, channel + frames, [](float v) { return v != 0.0f; });
    });
}

// Whether `pair` carries sound on every channel that `source` does, and on one at least.
bool carriesSoundOf(float* const* pair, float* const* source, std::uint32_t frames) {
    for (int c = 0; c < 2; ++c) {
        if (carriesSound(source + c, frames, 1) && !carriesSound(pair + c, frames, 1)) return false;
    }
    return carriesSound(pair, frames);
}

}  // namespace

void HandoverCycle::readMonitor() {
    readsBridge_.store(BridgeRead::no, std::memory_order_release);
    silentOnProbe_.store(false, std::memory_order_release);
    probesMonitor_.store(false, std::memory_order_release);
}

void HandoverCycle::parkedAt(std::uint64_t nanoseconds) {
    monitorFromNanoseconds_.store(nanoseconds, std::memory_order_release);
    readsBridge_.store(BridgeRead::untilMonitorCarries, std::memory_order_release);
}

void HandoverCycle::hearNow() {
    handoverDue_.store(false, std::memory_order_release);
    heardFromCycle_.store(0, std::memory_order_release);
}

void HandoverCycle::waitForProbe(bool onMonitor, std::uint64_t nanoseconds) {
    probesMonitor_.store(onMonitor, std::memory_order_release);
    probeFromNanoseconds_.store(nanoseconds, std::memory_order_release);
    silentOnProbe_.store(true, std::memory_order_release);
}

BridgeRead HandoverCycle::leaveBridge(const spa_io_position* position, float* const* monitor, float* const* bridge,
                                      std::uint32_t frames) {
    BridgeRead reads = readsBridge_.load(std::memory_order_acquire);
    if (reads != BridgeRead::untilMonitorCarries) {
        monitorWaitFrames_ = 0;
        return reads;
    }
    monitorWaitFrames_ += frames;
    const bool carried = position->clock.nsec >= monitorFromNanoseconds_.load(std::memory_order_acquire) &&
                         carriesSoundOf(monitor, bridge, frames);
    if (!carried && double(monitorWaitFrames_) < rate_ * kProbeSeconds) return reads;
    return readsBridge_.compare_exchange_strong(reads, BridgeRead::no, std::memory_order_acq_rel) ? BridgeRead::no : reads;
}

bool HandoverCycle::probeEnded(const spa_io_position* position, float* const* monitor, float* const* probe,
                               std::uint32_t frames) {
    if (!silentOnProbe_.load(std::memory_order_acquire)) {
        probeWaitFrames_ = 0;
        return false;
    }
    probeWaitFrames_ += frames;
    const bool probed = position->clock.nsec >= probeFromNanoseconds_.load(std::memory_order_acquire) &&
                        carriesSound(probesMonitor_.load(std::memory_order_acquire) ? monitor : probe, frames);
    if (!probed && double(probeWaitFrames_) < rate_ * kProbeSeconds) return false;
    heardFromCycle_.store(kNeverHeard, std::memory_order_release);
    silentOnProbe_.store(false, std::memory_order_release);
    return true;
}

bool HandoverCycle::moveDue(bool readsBridge, float* const* input, std::uint32_t frames) {
    // The server calls a link active before the application's side of it carries anything: the
    // streams move only once the bridge is heard to carry them, or a device that took over from a
    // bridge still empty would play a gap. Sound that never comes is left to the move's fallback,
    // and a gap in silence is not heard.
    if (!handoverDue_.load(std::memory_order_acquire) || !readsBridge || !carriesSound(input, frames) ||
        !handoverDue_.exchange(false, std::memory_order_acq_rel)) {
        return false;
    }
    heardFromCycle_.store(cycle_ + 1, std::memory_order_release);
    return true;
}

}  // namespace tessaphone::platform
