/*
 * Tests how PropertyListenerRegistry delivers property notices: notify sends a call to each
 * listener or block registered for that object and address, drain is called before each count so
 * that the calls already sent have run, and ThreadQueue::sync waits for a block's queue. Removal
 * is checked three ways: it waits for a call under way and stops later ones, it works from inside
 * the listener's own call, and it cancels a block delivery still waiting on its queue.
 */
#include "platform/ThreadQueue.h"
#include "platform/pipewire/PropertyListenerRegistry.h"
#include "support/AudioHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tessaphone::platform;
using namespace tessaphone::testing;

namespace {

constexpr auto kDevices = kDeviceListAddress;
constexpr auto kDefault = kDefaultOutputAddress;

// Holds its call open until release is set, so a test can remove the listener while a call is
// under way; entered and finished count the starts and ends of calls.
struct SlowListener {
    std::atomic<int> entered{0};
    std::atomic<int> finished{0};
    std::atomic<bool> release{false};

    static OSStatus proc(AudioObjectID, std::uint32_t, const AudioObjectPropertyAddress*, void* data) {
        auto* self = static_cast<SlowListener*>(data);
        self->entered.fetch_add(1);
        while (!self->release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        self->finished.fetch_add(1);
        return noErr;
    }
};

TEST(PropertyListenerRegistryTest, removalWaitsForTheCallUnderWayAndNoCallStartsAfterIt) {
    PropertyListenerRegistry registry("notify");
    SlowListener listener;
    ASSERT_EQ(registry.add(kAudioObjectSystemObject, kDevices, &SlowListener::proc, &listener), noErr);
    registry.notify(kAudioObjectSystemObject, kDevices);
    // Removal starts only once the call is under way, else it would have nothing to wait for.
    ASSERT_TRUE(waitUntil([&] { return listener.entered.load() == 1; }, 2));

    std::atomic<bool> removed{false};
    std::thread remover([&] {
        registry.remove(kAudioObjectSystemObject, kDevices, &SlowListener::proc, &listener);
        removed = true;
    });
    // If remove did not wait for the call, the remover thread would have set removed well within
    // these 50 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(removed.load()) << "removal returns only after the call under way";
    listener.release = true;
    remover.join();
    // One finished call after join shows remove returned only once proc had ended.
    EXPECT_EQ(listener.finished.load(), 1);

    // A notice after removal, drained, must not start proc again: entered stays 1.
    registry.notify(kAudioObjectSystemObject, kDevices);
    registry.drain();
    EXPECT_EQ(listener.entered.load(), 1) << "no call after removal";
}

// removal starts at -1, which is not noErr, so the check below fails if proc never stored a
// result.
struct SelfRemover {
    PropertyListenerRegistry* registry = nullptr;
    std::atomic<int> calls{0};
    OSStatus removal = -1;

    static OSStatus proc(AudioObjectID, std::uint32_t, const AudioObjectPropertyAddress*, void* data) {
        auto* self = static_cast<SelfRemover*>(data);
        self->calls.fetch_add(1);
        // Called from inside its own call; since removal waits for a call under way, the test
        // finishing at all shows it does not wait for this one.
        self->removal = self->registry->remove(kAudioObjectSystemObject, kDevices, &SelfRemover::proc, self);
        return noErr;
    }
};

TEST(PropertyListenerRegistryTest, aListenerMayRemoveItselfFromInsideItsCall) {
    PropertyListenerRegistry registry("notify");
    SelfRemover listener;
    listener.registry = &registry;
    ASSERT_EQ(registry.add(kAudioObjectSystemObject, kDevices, &SelfRemover::proc, &listener), noErr);
    registry.notify(kAudioObjectSystemObject, kDevices);
    registry.drain();
    EXPECT_EQ(listener.removal, noErr);
    registry.notify(kAudioObjectSystemObject, kDevices);
    registry.drain();
    // The second notice finds no listener, so the count stays at the one call made before removal.
    EXPECT_EQ(listener.calls.load(), 1);
}

TEST(PropertyListenerRegistryTest, blocksRunOnTheirQueueOnlyForTheirAddressAndNotOnceRemoved) {
    PropertyListenerRegistry registry("notify");
    auto queue = std::make_shared<ThreadQueue>("main");
    std::atomic<int> calls{0};
    std::thread::id ranOn;
    auto block = std::make_shared<const AudioObjectPropertyListenerBlock>(
        [&](AudioObjectID object, std::uint32_t count, const AudioObjectPropertyAddress* addresses) {
            EXPECT_EQ(object, kAudioObjectSystemObject);
            EXPECT_EQ(count, 1u);
            EXPECT_EQ(addresses[0], kDevices);
            ranOn = std::this_thread::get_id();
            calls.fetch_add(1);
        });
    ASSERT_EQ(registry.addBlock(kAudioObjectSystemObject, kDevices, *queue, block), noErr);
    // The notice for kDefault must not reach a block registered for kDevices, so only the second
    // notice counts: calls ends at 1.
    registry.notify(kAudioObjectSystemObject, kDefault);
    registry.notify(kAudioObjectSystemObject, kDevices);
    registry.drain();
    // An empty sync returns after everything posted before it, so the delivery has run when calls
    // is read.
    queue->sync([] {});
    EXPECT_EQ(calls.load(), 1);
    std::thread::id queueThread;
    queue->sync([&] { queueThread = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, queueThread);

    // A block with the same code is another registration and does not match.
    auto lookalike = std::make_shared<const AudioObjectPropertyListenerBlock>(*block);
    // The copy holds the same function in a different shared object, and removal is refused, so a
    // block is matched by its shared object, not by its code.
    EXPECT_NE(registry.removeBlock(kAudioObjectSystemObject, kDevices, *queue, lookalike), noErr);

    // Removed while its delivery is queued behind other work: not called.
    std::atomic<bool> release{false};
    // Keeps the queue busy, so the delivery that notify posts next waits behind this task.
    queue->post([&] {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    registry.notify(kAudioObjectSystemObject, kDevices);
    registry.drain();
    // removeBlock returns noErr while the queue is still stuck, so it does not wait for the queued
    // delivery.
    EXPECT_EQ(registry.removeBlock(kAudioObjectSystemObject, kDevices, *queue, block), noErr);
    release = true;
    // Once released, the queue reaches the delivery, which must now skip the removed block: calls
    // stays 1.
    queue->sync([] {});
    EXPECT_EQ(calls.load(), 1);
}

}  // namespace
