// An untap that comes before the tap's own handover has parked the streams in the tap's sink: the
// tap's handover must not end on the untap's graph. The device reads the streams through the bridge
// until the way back is probed; read from the tap's monitor, which the streams are leaving, it would
// play silence while the streams' own output does not carry them yet.
#include "platform/pipewire/PipeWireFilterDevices.h"

#include <gtest/gtest.h>

namespace tessaphone::platform {

namespace {

constexpr AudioObjectID kTap = 1;
constexpr AudioObjectID kDevice = 2;
constexpr std::uint32_t kStream = 10;
constexpr std::uint32_t kTapSink = 20;
constexpr std::uint32_t kSpeaker = 30;

OSStatus renderNothing(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                       AudioBufferList*, const AudioTimeStamp*, void*)
{
    return noErr;
}

struct OneTap final : TapDirectory {
    const TapRec* tap = nullptr;
    const TapRec* findTap(AudioObjectID id) const override { return tap && tap->id == id ? tap : nullptr; }
};

}  // namespace

// The mirror of a graph where a stream, moved to a tap's sink a moment ago, already plays into the
// speaker again, and a device reads the tap through its bridge.
struct UntapTakesOverTheBridgeTest : ::testing::Test {
    std::unique_ptr<PipeWireConnection> connection = PipeWireConnection::start(PipeWireOptions{});
    GraphRecords graph;
    PipeWireFilterDevices devices{graph};
    TapRec tap;
    OneTap taps;
    PipeWireFilterDevice* device = nullptr;

    void SetUp() override
    {
        ASSERT_NE(connection, nullptr);
        for (std::uint32_t id : {kStream, kTapSink, kSpeaker}) {
            auto node = std::make_unique<NodeRec>();
            node->id = id;
            graph.addNode(std::move(node));
        }
        std::uint32_t linkId = 100;
        for (const char* channel : {"FL", "FR"}) {
            PortRec port;
            port.id = linkId + 50;
            port.nodeId = kStream;
            port.output = true;
            port.channel = channel;
            graph.addPort(port);
            auto link = std::make_unique<LinkRec>();
            link->outputNode = kStream;
            link->outputPort = port.id;
            link->inputNode = kSpeaker;
            link->state = PW_LINK_STATE_ACTIVE;
            graph.addLink(linkId++, std::move(link));
        }

        tap.id = kTap;
        tap.nodeId = kTapSink;
        tap.moved[kStream] = MovedStream{};
        taps.tap = &tap;

        PipeWireConnection::Locked lock(*connection);
        auto a = std::make_unique<PipeWireFilterDevice>(*connection, graph, AggregateDeviceDescription{}, kTap,
                                                        [](AudioObjectID) {});
        a->setId(kDevice);
        a->slots_[0] = ProcSlot{1, &renderNothing, nullptr, true};
        a->handover_.bridgedStreams_ = {kStream};
        a->handover_.bridgeUntilParked_ = true;
        a->handover_.cycle_.readBridge();
        device = &devices.add(std::move(a));
    }

    void TearDown() override
    {
        if (connection) connection->stop();
    }
};

TEST_F(UntapTakesOverTheBridgeTest, theDeviceReadsTheBridgeUntilTheWayBackIsProbed)
{
    devices.handBack(tap);
    // What moving the streams back leaves of the tap.
    tap.moved.clear();
    tap.restored = true;
    // Any event of the graph asks both handovers whether they are done.
    devices.finishTappings(taps);
    EXPECT_EQ(device->handover().cycle().reads(), BridgeRead::yes)
        << "the tap's handover did not end on the untap's graph";

    devices.finishHandBacks(taps);
    EXPECT_TRUE(device->handover().cycle().waitsForProbe()) << "the way back is probed";
    devices.finishTappings(taps);
    EXPECT_EQ(device->handover().cycle().reads(), BridgeRead::yes);
}

}  // namespace tessaphone::platform
