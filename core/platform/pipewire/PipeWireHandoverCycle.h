#pragma once

#include <spa/node/io.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <limits>

namespace tessaphone::platform {

// How long a device waits for the sign that a handover's last step is done before it goes on.
inline constexpr double kProbeSeconds = 0.3;

inline std::uint64_t monotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::uint64_t(ts.tv_sec) * 1000000000ull + std::uint64_t(ts.tv_nsec);
}

// Where a filter device reads its streams from: the tap's monitor (no), their own ports through the
// bridge (yes), or the bridge until the monitor is heard to carry them.
enum class BridgeRead : std::uint8_t { no, yes, untilMonitorCarries };

// The handover as a device's real-time callback sees it: which input pair it reads, whether its
// output is heard, and when it tells the loop thread that a step is due. The loop thread moves it
// through the steps below, the callback through its checks, once per cycle; they share atomics
// only, and the callback's checks neither allocate, lock nor log.
class HandoverCycle {
public:
    // The device's rate; set while its filter does not run.
    void setRate(double rate) { rate_ = rate; }
    double rate() const { return rate_; }

    // ---- the loop thread's steps ----

    BridgeRead reads() const { return readsBridge_.load(std::memory_order_acquire); }
    void readBridge() { readsBridge_.store(BridgeRead::yes, std::memory_order_release); }
    // The bridge is gone: the device reads the monitor and waits for no probe.
    void readMonitor();
    // Tapping, last step: since `nanoseconds` every moved stream plays into the tap's sink.
    void parkedAt(std::uint64_t nanoseconds);
    // Tapping: the process still plays on its own output, so the device is not heard yet.
    void holdSilent() { heardFromCycle_.store(kNeverHeard, std::memory_order_release); }
    // The device is heard from now on, and moves nothing.
    void hearNow();
    // Tapping: the streams move once the bridge carries sound (see moveDue).
    void moveWhenBridgeCarries() { handoverDue_.store(true, std::memory_order_release); }
    // Untapping, last step: the device falls silent once the probe carries sound, on the monitor
    // ports or the probe ports, in a cycle that began after `nanoseconds`.
    void waitForProbe(bool onMonitor, std::uint64_t nanoseconds);
    bool waitsForProbe() const { return silentOnProbe_.load(std::memory_order_acquire); }

    // ---- the real-time callback's checks, in this order ----

    void beginCycle() { ++cycle_; }
    // Leaves the bridge at the end of a tap's handover once the monitor carries what the bridge
    // does: the handover that changed it in between (an untap) wins. Returns what this cycle reads.
    BridgeRead leaveBridge(const spa_io_position* position, float* const* monitor, float* const* bridge,
                           std::uint32_t frames);
    // Whether the untap's probe ended in this cycle: the device is silent from now on and the loop
    // is to be told.
    bool probeEnded(const spa_io_position* position, float* const* monitor, float* const* probe, std::uint32_t frames);
    // Whether the tap's streams are to move now, `input` being what this cycle reads: the loop is
    // to be told, and the device is heard from the next cycle on.
    bool moveDue(bool readsBridge, float* const* input, std::uint32_t frames);
    bool heard() const { return cycle_ >= heardFromCycle_.load(std::memory_order_acquire); }

private:
    static constexpr std::uint64_t kNeverHeard = std::numeric_limits<std::uint64_t>::max();

    double rate_ = 48000;
    std::atomic<BridgeRead> readsBridge_{BridgeRead::no};
    // The end of a tap's handover. The server calls the streams' links into the tap's sink active
    // before the application's side of them carries anything, so once they are, the device reads
    // the bridge on until the sink's monitor carries the streams on every channel the bridge does,
    // in a cycle that began after this time (monotonic nanoseconds), or for kProbeSeconds at most.
    std::atomic<std::uint64_t> monitorFromNanoseconds_{0};
    std::uint64_t monitorWaitFrames_ = 0;  // real-time thread only
    // The device is heard from this cycle on: 0 always, kNeverHeard while the process still
    // plays on its own output.
    std::atomic<std::uint64_t> heardFromCycle_{0};
    // Set when the first render procedure starts during a handover: the next cycle that hears the
    // bridge asks the loop to move the streams and is the last one not heard.
    std::atomic<bool> handoverDue_{false};
    // The end of an untap's handover. The server calls the streams' new links active before the
    // application's side of them carries anything, so the device plays on until links from the
    // streams back into the tap's sink (the probe), made as soon as the new links appear, carry
    // sound to its monitor: the application sets those up after the new links, and from that cycle
    // on its output reaches the new links too. The device falls silent in that very cycle, or after
    // kProbeSeconds of silence from the probe.
    std::atomic<bool> silentOnProbe_{false};
    // The probe is taken from cycles that began after this time only (monotonic nanoseconds): the
    // tap's sink mixed an earlier cycle while the streams' old links still fed it, and that sound
    // on its monitor says nothing about the new links.
    std::atomic<std::uint64_t> probeFromNanoseconds_{0};
    std::atomic<bool> probesMonitor_{false};  // the probe arrives on the monitor ports, else on the probe ports
    std::uint64_t probeWaitFrames_ = 0;       // real-time thread only
    std::uint64_t cycle_ = 0;                 // real-time thread only
};

}  // namespace tessaphone::platform
