// An untap that comes before the tap's own handover has parked the streams in the tap's sink: the
// tap's handover must not end on the untap's graph. The device reads the streams through the bridge
// until the way back is probed; read from the tap's monitor, which the streams are leaving, it would
// play silence while the streams' own output does not carry them yet.
#include "platform/pipewire/PipeWireAudioSystemImpl.h"

#include <gtest/gtest.h>

#include <mutex>

// Qt's keyword macro, from the tests compiled in the same batch, would take the device's member
// of that name.
#undef slots

using namespace tessaphone::platform;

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

// The mirror of a graph where a stream, moved to a tap's sink a moment ago, already plays into the
// speaker again, and a device reads the tap through its bridge.
struct UntapTakesOverTheBridgeTest : ::testing::Test {
    PipeWireAudioSystem::Impl impl;
    TapRec* tap = nullptr;
    AggregateRec* device = nullptr;

    void SetUp() override
    {
        static std::once_flag initOnce;
        std::call_once(initOnce, [] { pw_init(nullptr, nullptr); });
        impl.loop = pw_thread_loop_new("untap-test", nullptr);
        ASSERT_NE(impl.loop, nullptr);

        for (std::uint32_t id : {kStream, kTapSink, kSpeaker}) {
            auto node = std::make_unique<NodeRec>();
            node->id = id;
            impl.nodes[id] = std::move(node);
        }
        std::uint32_t linkId = 100;
        for (const char* channel : {"FL", "FR"}) {
            PortRec port;
            port.id = linkId + 50;
            port.nodeId = kStream;
            port.output = true;
            port.channel = channel;
            impl.ports[port.id] = port;
            auto link = std::make_unique<LinkRec>();
            link->outputNode = kStream;
            link->outputPort = port.id;
            link->inputNode = kSpeaker;
            link->state = PW_LINK_STATE_ACTIVE;
            impl.graphLinks[linkId++] = std::move(link);
        }

        auto t = std::make_unique<TapRec>();
        t->id = kTap;
        t->nodeId = kTapSink;
        t->moved[kStream] = MovedStream{};
        tap = t.get();
        impl.taps[kTap] = std::move(t);

        auto a = std::make_unique<AggregateRec>();
        a->id = kDevice;
        a->tapId = kTap;
        a->slots[0] = ProcSlot{1, &renderNothing, nullptr, true};
        a->bridgedStreams = {kStream};
        a->bridgeUntilParked = true;
        a->readsBridge.store(BridgeRead::yes);
        device = a.get();
        impl.aggregates[kDevice] = std::move(a);
    }

    void TearDown() override
    {
        if (impl.loop) pw_thread_loop_destroy(impl.loop);
    }
};

TEST_F(UntapTakesOverTheBridgeTest, theDeviceReadsTheBridgeUntilTheWayBackIsProbed)
{
    impl.handBack(*tap);
    impl.restoreTap(*tap);
    // Any event of the graph asks both handovers whether they are done.
    impl.finishHandovers();
    EXPECT_EQ(device->readsBridge.load(), BridgeRead::yes) << "the tap's handover did not end on the untap's graph";

    impl.finishHandBacks();
    EXPECT_TRUE(device->silentOnProbe.load()) << "the way back is probed";
    impl.finishHandovers();
    EXPECT_EQ(device->readsBridge.load(), BridgeRead::yes);
}

}  // namespace
