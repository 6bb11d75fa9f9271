// A connection made again after the one before ended, as after a restart of the sound server: its
// round trips still wait for the server's answer, so what it reads of the graph is there when they
// return. An operation that waits for the server is not entered by another thread's meanwhile.
#include "platform/pipewire/PipeWireConnection.h"
#include "support/AudioHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace tessaphone::platform;
using tessaphone::testing::kGraphSeconds;

struct RegistryCount {
    int globals = 0;
    spa_hook hook{};
};

// The globals a new registry has announced after one round trip (lock held, so nothing arrives but
// during the wait); -1 when the server did not answer.
int globalsSeenInOneRoundTrip(PipeWireConnection& connection) {
    RegistryCount count;
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = [](void* data, std::uint32_t, std::uint32_t, const char*, std::uint32_t, const spa_dict*) {
        ++static_cast<RegistryCount*>(data)->globals;
    };
    auto* registry = pw_core_get_registry(connection.core(), PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(registry, &count.hook, &events, &count);
    const bool answered = connection.roundTrip(kGraphSeconds);
    spa_hook_remove(&count.hook);
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    return answered ? count.globals : -1;
}

TEST(PipeWireConnectionTest, theRoundTripsOfAConnectionMadeAgainWaitForTheServer) {
    tessaphone::testing::lockSoundServer();
    auto connection = PipeWireConnection::start(PipeWireOptions{});
    ASSERT_TRUE(connection);
    PipeWireConnection::Locked lock(*connection);
    TESSAPHONE_NEED_SOUND_SERVER(connection->connect());
    // More round trips on the first connection than the next one makes before it reads the graph.
    for (int trip = 0; trip < 5; ++trip) ASSERT_TRUE(connection->roundTrip(kGraphSeconds));
    EXPECT_GT(globalsSeenInOneRoundTrip(*connection), 0) << "the first connection";

    connection->disconnect();
    ASSERT_TRUE(connection->connect());
    EXPECT_GT(globalsSeenInOneRoundTrip(*connection), 0) << "the connection made again";
    connection->disconnect();
}

// The loop's lock is let go while an operation waits for the server. Another thread's operation
// must still not run then: after a loss, the reconnecting thread's would destroy the filters that
// the waiting operation goes on to use.
TEST(PipeWireConnectionTest, anotherThreadsOperationWaitsUntilAnOperationWaitingForTheServerEnds) {
    tessaphone::testing::lockSoundServer();
    auto connection = PipeWireConnection::start(PipeWireOptions{});
    ASSERT_TRUE(connection);
    {
        PipeWireConnection::Locked lock(*connection);
        TESSAPHONE_NEED_SOUND_SERVER(connection->connect());
    }
    std::atomic<bool> inOperation{false}, otherAsked{false}, otherRanInside{false};
    std::thread other;
    int answered = 0;
    {
        PipeWireConnection::Locked lock(*connection);
        inOperation = true;
        other = std::thread([&] {
            otherAsked = true;
            PipeWireConnection::Locked otherLock(*connection);
            otherRanInside = inOperation.load();
        });
        // Round trips until the other thread asks for the lock, and many after: each lets go of
        // the loop's lock while it waits.
        while (!otherAsked && connection->roundTrip(kGraphSeconds)) ++answered;
        for (int trip = 0; trip < 50; ++trip) answered += connection->roundTrip(kGraphSeconds);
        inOperation = false;
    }
    other.join();
    EXPECT_GE(answered, 50) << "the server answered the round trips";
    EXPECT_FALSE(otherRanInside) << "the other thread's operation ran while this one waited";
    PipeWireConnection::Locked lock(*connection);
    connection->disconnect();
}

}  // namespace
