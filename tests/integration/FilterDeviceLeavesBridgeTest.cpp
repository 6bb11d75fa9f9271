// When a tapped device stops reading its streams through the bridge and reads the tap's monitor:
// only once the monitor carries what the bridge does, in a cycle that began after the streams were
// parked; a monitor that stays silent keeps the bridge for a bounded time only.
#include "platform/pipewire/PipeWireHandoverCycle.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace tessaphone::platform;

namespace {

// Both the buffer length and the cycle's duration; at 48000 Hz one cycle lasts 256 / 48000 s,
// about 5.33 ms.
constexpr std::uint32_t kFrames = 256;
constexpr double kDeviceRate = 48000;
// The clock time in nanoseconds at which the streams are parked; a cycle starting before it must
// keep the bridge.
constexpr std::uint64_t kParkedAt = 1'000'000'000;

// A pair of port buffers: each channel sounding, silent, or missing (a port with no buffer).
enum class Channel { sound, silence, none };

struct Pair {
    std::array<std::vector<float>, 2> samples;
    // Points into samples, so a Pair must stay where it was built; a copy would point at the
    // original's vectors.
    float* channels[2];

    Pair(Channel left, Channel right) {
        const Channel each[2] = {left, right};
        for (int c = 0; c < 2; ++c) {
            // A sounding channel holds 0.1 in every frame; a silent or missing one holds 0.0, and
            // a missing one also gets a null pointer.
            samples[std::size_t(c)].assign(kFrames, each[c] == Channel::sound ? 0.1f : 0.0f);
            channels[c] = each[c] == Channel::none ? nullptr : samples[std::size_t(c)].data();
        }
    }
};

spa_io_position cycleStartingAt(std::uint64_t nanoseconds) {
    // Only the clock's start time and duration are set; all other fields stay zero.
    spa_io_position position{};
    position.clock.nsec = nanoseconds;
    position.clock.duration = kFrames;
    return position;
}

struct Device {
    HandoverCycle handover;

    // Sets the handover's state for each value of reads, except no: a fresh HandoverCycle already
    // reads its monitor, as the "a device that reads its monitor" case shows.
    explicit Device(BridgeRead reads) {
        handover.setRate(kDeviceRate);
        if (reads == BridgeRead::untilMonitorCarries) handover.parkedAt(kParkedAt);
        if (reads == BridgeRead::yes) handover.readBridge();
    }

    BridgeRead cycle(std::uint64_t startsAt, Pair& monitor, Pair& bridge) {
        spa_io_position position = cycleStartingAt(startsAt);
        return handover.leaveBridge(&position, monitor.channels, bridge.channels, kFrames);
    }
};

struct Case {
    std::string what;
    BridgeRead before;
    std::uint64_t cycleStartsAt;
    Channel monitorLeft, monitorRight, bridgeLeft, bridgeRight;
    BridgeRead after;
};

TEST(FilterDeviceLeavesBridgeTest, theBridgeIsLeftOnlyInACycleWhoseMonitorCarriesWhatTheBridgeDoes) {
    using enum Channel;
    const BridgeRead until = BridgeRead::untilMonitorCarries;
    // 5 ms after parking, so these cycles began after the streams were parked.
    const std::uint64_t later = kParkedAt + 5'000'000;
    // The bridge sounding on both channels while the monitor carries only the left one is not
    // enough; the monitor must match the bridge channel by channel.
    const std::vector<Case> cases = {
        {"the monitor carries both channels", until, later, sound, sound, sound, sound, BridgeRead::no},
        {"the monitor carries the one channel the bridge does", until, later, sound, silence, sound, silence,
         BridgeRead::no},
        {"the monitor is still silent", until, later, silence, silence, sound, sound, until},
        {"the monitor's port has no buffer yet", until, later, none, none, sound, sound, until},
        {"the monitor carries the left channel only", until, later, sound, silence, sound, sound, until},
        {"the cycle began before the streams were parked", until, kParkedAt - 1'000'000, sound, sound, sound, sound, until},
        {"an untap reads the bridge again", BridgeRead::yes, later, sound, sound, sound, sound, BridgeRead::yes},
        {"a device that reads its monitor", BridgeRead::no, later, silence, silence, sound, sound, BridgeRead::no},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Device device(c.before);
        Pair monitor(c.monitorLeft, c.monitorRight), bridge(c.bridgeLeft, c.bridgeRight);
        EXPECT_EQ(device.cycle(c.cycleStartsAt, monitor, bridge), c.after);
        // The return value and the stored state must agree after every cycle.
        EXPECT_EQ(device.handover.reads(), c.after) << "the device's state says what this cycle read";
    }
}

TEST(FilterDeviceLeavesBridgeTest, aMonitorThatNeverCarriesKeepsTheBridgeForTheProbeTimeAtMost) {
    Device device(BridgeRead::untilMonitorCarries);
    Pair monitor(Channel::silence, Channel::silence), bridge(Channel::silence, Channel::silence);
    const int cyclesInTime = int(kDeviceRate * kProbeSeconds) / int(kFrames);
    std::uint64_t at = kParkedAt;
    for (int k = 0; k < cyclesInTime; ++k) {
        // Each step is 1e9 * 256 / 48000 = 5333333.33 ns, truncated to 5333333 ns.
        at += std::uint64_t(1e9 * kFrames / kDeviceRate);
        ASSERT_EQ(device.cycle(at, monitor, bridge), BridgeRead::untilMonitorCarries) << "cycle " << k;
    }
    // One nanosecond past the last cycle of the probe time, a silent monitor must no longer keep
    // the bridge.
    EXPECT_EQ(device.cycle(at + 1, monitor, bridge), BridgeRead::no);
}

}  // namespace
