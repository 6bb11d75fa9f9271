/*
 * Tests how AudioTapManager moves a process tap's output between devices: explicit routing with
 * routeToDevice, falling back to the default output when a device cannot be used, delayed
 * re-routing when an output, a Bluetooth speaker or the aggregate itself leaves the device list,
 * and rebuilding the taps that follow the default output when it changes. Each test drives a
 * TapManagerScene, whose simulated audio system logs every call and can be told to fail chosen
 * calls. Its executor runs delayed work only when the test advances virtual time, so each delay
 * can be bracketed just before and just after it fires. Assertions read the manager's state, the
 * simulated aggregates and taps, and the manager's log lines counted with countLines.
 */
#include "engine/AudioTapManager.h"

#include "support/TapManagerScene.h"

#include <gtest/gtest.h>

namespace tessaphone::engine {
namespace {

using platform::SimulatedCall;
using testing::kPID;
using testing::TapManagerScene;
// Extra process ids for tests with several taps; each is added to the simulation with addProcess
// before createTap is called for it.
constexpr platform::ProcessID kOtherPID = 2000;
constexpr platform::ProcessID kThirdPID = 3000;

// Every test starts with one tap for kPID that follows the default output "speakers", plus a
// second output device "usb" it can be routed to.
class AudioTapManagerRoutingTest : public ::testing::Test {
protected:
    // ASSERT_TRUE inside SetUp aborts the test body when the starting tap cannot be created, so no
    // test runs without it.
    void SetUp() override {
        usb = scene.addDevice("usb", "USB Headset");
        ASSERT_TRUE(manager.createTap(kPID, std::nullopt));
    }

    // The UID of the output device a tap's aggregate plays on.
    std::string outputOf(platform::ProcessID pid) {
        // An empty string stands for "no aggregate" or "no sub-devices", so a comparison against a
        // UID fails cleanly instead of dereferencing nothing.
        auto aggregate = scene.aggregateOf(pid);
        return aggregate && !aggregate->subDeviceUIDs.empty() ? aggregate->subDeviceUIDs.front() : std::string();
    }

    // A mix device id of 0 means the record names no device. The callback counts as running only
    // when exactly one IO proc is registered on the device and that proc is running.
    bool callbackRuns(platform::ProcessID pid) {
        auto device = manager.mixDeviceID(pid);
        if (!device || *device == 0) return false;
        auto procs = sim.ioProcs(*device);
        return procs.size() == 1 && sim.isRunning(procs.front());
    }

    // Members are initialised in declaration order, so scene must come first for the manager and
    // sim references below to bind to its members.
    TapManagerScene scene;
    AudioTapManager& manager = *scene.manager;
    platform::SimulatedAudioSystem& sim = scene.sim;
    // Filled in by SetUp with the id the simulation gives the "usb" device.
    platform::AudioObjectID usb = 0;
};

// Routing replaces only the aggregate device. The tap object, volume, mute and EQ survive, while
// the callback count and audio level restart from zero.
TEST_F(AudioTapManagerRoutingTest, RouteToADeviceRebuildsTheOutputSideAndKeepsTheTap) {
    manager.setVolume(kPID, 0.4f);
    manager.setMuted(kPID, true);
    manager.setEQ(kPID, 2, 5.0f);
    const auto tap = scene.tapOf(kPID);
    const auto oldDevice = *manager.mixDeviceID(kPID);
    // Five cycles and one second of virtual time produce the single "Audio buffers: " report that
    // the test later sees repeated.
    scene.render(kPID, 5);
    scene.executor.advance(1.0);
    ASSERT_EQ(scene.countLines("Audio buffers: "), 1u);

    EXPECT_TRUE(manager.routeToDevice(kPID, "usb"));
    EXPECT_EQ(manager.getOutputDeviceUID(kPID), "usb");
    EXPECT_EQ(outputOf(kPID), "usb");
    EXPECT_NE(*manager.mixDeviceID(kPID), oldDevice);
    // An empty description shows that the old aggregate no longer exists in the simulation.
    EXPECT_FALSE(sim.aggregateDescription(oldDevice)) << "the old aggregate device is destroyed";
    EXPECT_EQ(scene.tapOf(kPID), tap);
    EXPECT_EQ(sim.taps().size(), 1u);
    EXPECT_EQ(manager.getVolume(kPID), 0.4f);
    EXPECT_TRUE(manager.isMuted(kPID));
    EXPECT_EQ(manager.getEQ(kPID)->gains[2], 5.0f);
    EXPECT_EQ(manager.getCallbackCount(kPID), 0u);
    EXPECT_EQ(manager.getAudioLevel(kPID), AudioLevel{});
    EXPECT_TRUE(callbackRuns(kPID));
    EXPECT_EQ(scene.countLines("Routed PID 1234 to device: usb"), 1u);

    // The first cycle on the new device is reported again.
    scene.render(kPID, 1);
    // A second report shows that the first-cycle reporting was re-armed by the rebuild.
    scene.executor.advance(1.0);
    EXPECT_EQ(scene.countLines("Audio buffers: "), 2u);

    // std::nullopt routes back to whatever the default output is, here "speakers", and the log
    // names it "default".
    EXPECT_TRUE(manager.routeToDevice(kPID, std::nullopt));
    EXPECT_FALSE(manager.getOutputDeviceUID(kPID));
    EXPECT_EQ(outputOf(kPID), "speakers");
    EXPECT_EQ(scene.countLines("Routed PID 1234 to device: default"), 1u);
    // Only one aggregate remains after two rebuilds, so each rebuild destroyed its predecessor.
    EXPECT_EQ(sim.aggregateDevices().size(), 1u);
}

// A device that cannot be used leaves the tap on the default output; the readings of the old
// device are cleared so that the controller does not take the rebuilt tap for a live old one.
TEST_F(AudioTapManagerRoutingTest, UnusableDeviceFallsBackToTheDefaultOutputWithFreshReadings) {
    // 150 cycles leave a nonzero callback count and input peak that the failed route must clear.
    scene.render(kPID, 150, 0.5f);
    ASSERT_EQ(manager.getCallbackCount(kPID), 150u);
    ASSERT_GT(manager.getDiagnostics(kPID)->inPeak, 0.0f);

    // The call returns false even though the fallback tap is working. Callers learn that the
    // requested device was not used.
    EXPECT_FALSE(manager.routeToDevice(kPID, "no-such-device"));
    EXPECT_FALSE(manager.getOutputDeviceUID(kPID));
    EXPECT_EQ(outputOf(kPID), "speakers");
    EXPECT_TRUE(callbackRuns(kPID));
    EXPECT_EQ(manager.getCallbackCount(kPID), 0u);
    EXPECT_EQ(manager.getAudioLevel(kPID), AudioLevel{});
    EXPECT_EQ(manager.getDiagnostics(kPID)->inPeak, 0.0f);
    EXPECT_EQ(sim.aggregateDevices().size(), 1u);
}

// When the fallback fails too, the record keeps its tap and settings but names no device: a later
// removeTap destroys no stale or zero id.
TEST_F(AudioTapManagerRoutingTest, FailedFallbackLeavesNoStaleDevice) {
    manager.setVolume(kPID, 0.3f);
    scene.render(kPID, 20);
    // No count limit is given, so both the requested aggregate and the fallback aggregate fail;
    // that is why two creation-failure lines are expected.
    sim.failCall(SimulatedCall::createAggregateDevice, platform::kAudioHardwareUnspecifiedError);

    EXPECT_FALSE(manager.routeToDevice(kPID, "usb"));
    EXPECT_TRUE(manager.hasTap(kPID));
    // The record keeps id 0 rather than the destroyed aggregate's id.
    EXPECT_EQ(manager.mixDeviceID(kPID), 0u);
    EXPECT_EQ(manager.getCallbackCount(kPID), 0u);
    EXPECT_EQ(manager.getVolume(kPID), 0.3f);
    EXPECT_TRUE(sim.aggregateDevices().empty());
    EXPECT_EQ(scene.countLines("Audio device creation failed: "), 2u);

    sim.clearFailures();
    // The call log is cleared so that the counts below reflect only what removeTap does.
    sim.clearCallLog();
    manager.removeTap(kPID);
    // No destroy or stop call is made for the zero id, yet the tap itself is still released.
    EXPECT_EQ(sim.callCount(SimulatedCall::destroyAggregateDevice), 0u);
    EXPECT_EQ(sim.callCount(SimulatedCall::deviceStop), 0u);
    EXPECT_TRUE(sim.taps().empty());
}

// The new aggregate's output volume is set back to full on every element that can be written,
// before its callback starts; the fallback path leaves the volume of its device alone.
TEST_F(AudioTapManagerRoutingTest, RequestedDeviceGetsItsOutputVolumeResetTheFallbackDoesNot) {
    // Collects, in call order, the volume-settable checks and the start calls made on one device.
    auto volumeChecks = [&](platform::AudioObjectID device) {
        std::vector<std::pair<SimulatedCall, platform::AudioObjectID>> calls;
        for (const auto& record : sim.callLog())
            if (record.object == device &&
                (record.call == SimulatedCall::isVolumeScalarSettable || record.call == SimulatedCall::deviceStart))
                calls.emplace_back(record.call, record.object);
        return calls;
    };

    sim.clearCallLog();
    ASSERT_TRUE(manager.routeToDevice(kPID, "usb"));
    const auto routed = *manager.mixDeviceID(kPID);
    const auto calls = volumeChecks(routed);
    // Three settable checks followed by the start show that the volume reset is finished before
    // the callback starts.
    ASSERT_EQ(calls.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(calls[std::size_t(i)].first, SimulatedCall::isVolumeScalarSettable);
    EXPECT_EQ(calls[3].first, SimulatedCall::deviceStart);

    sim.clearCallLog();
    // The fallback onto the default output makes no volume-settable check at all.
    EXPECT_FALSE(manager.routeToDevice(kPID, "no-such-device"));
    const auto fallback = *manager.mixDeviceID(kPID);
    ASSERT_NE(fallback, 0u);
    EXPECT_EQ(sim.callCount(SimulatedCall::isVolumeScalarSettable), 0u);
}

TEST_F(AudioTapManagerRoutingTest, FailedStartOnTheRequestedDeviceKeepsTheDeviceWithoutCallback) {
    // Only one start failure is injected, so the route's start on the new aggregate is the call
    // that fails.
    sim.failCall(SimulatedCall::deviceStart, platform::kAudioHardwareUnspecifiedError, platform::kAudioObjectUnknown, 1);
    EXPECT_FALSE(manager.routeToDevice(kPID, "usb"));
    EXPECT_EQ(outputOf(kPID), "usb");
    EXPECT_FALSE(callbackRuns(kPID));
    // After the failed start the aggregate on "usb" stays, but no IO proc is left registered on
    // it.
    EXPECT_EQ(sim.ioProcs(*manager.mixDeviceID(kPID)).size(), 0u);
}

// Unplugging the USB device a tap was routed to: the aggregate still lists it as its active output.
TEST_F(AudioTapManagerRoutingTest, RemovedOutputDeviceMovesItsTapToTheDefaultOutputAfterHalfASecond) {
    ASSERT_TRUE(manager.routeToDevice(kPID, "usb"));
    // Pending work is drained first, so the removal below is handled on its own.
    scene.executor.runUntilIdle();
    sim.removeDevice(usb);
    scene.executor.runUntilIdle();
    EXPECT_EQ(scene.countLines("⚠️ Aggregate output device " + std::to_string(usb) + " disappeared for PID 1234\n"),
              1u);
    // The disconnect handler only logs at first; the re-route is scheduled for later.
    EXPECT_EQ(manager.getOutputDeviceUID(kPID), "usb") << "nothing happens before the delay";

    // 0.49 s is too early and 0.51 s is late enough, which brackets a half-second delay.
    scene.executor.advance(0.49);
    EXPECT_EQ(manager.getOutputDeviceUID(kPID), "usb");
    scene.executor.advance(0.02);
    EXPECT_EQ(scene.countLines("🔄 Re-routing PID 1234 to default output after device disconnect\n"), 1u);
    EXPECT_FALSE(manager.getOutputDeviceUID(kPID));
    EXPECT_EQ(outputOf(kPID), "speakers");
    EXPECT_TRUE(callbackRuns(kPID));
    EXPECT_EQ(sim.aggregateDevices().size(), 1u);
}

TEST_F(AudioTapManagerRoutingTest, SwitchedOffBluetoothSpeakerIsCaughtByItsWatchedId) {
    // Registered with Bluetooth transport, so its disconnect is reported through the
    // watched-device case.
    const auto speaker = scene.addDevice("jbl", "JBL Flip", platform::kAudioDeviceTransportTypeBluetooth);
    ASSERT_TRUE(manager.routeToDevice(kPID, "jbl"));
    scene.executor.runUntilIdle();

    sim.removeDevice(speaker);
    scene.executor.runUntilIdle();
    EXPECT_EQ(scene.countLines("⚠️ BT device " + std::to_string(speaker) + " disconnected for PID 1234\n"), 1u)
        << "the speaker's id is the one watched";
    // A removal that matches the Bluetooth case is not reported again as a lost aggregate output.
    EXPECT_EQ(scene.countLines("⚠️ Aggregate output device "), 0u) << "one case per tap";
    // Caught once, it is watched no more: the next change of the device list does not report it again.
    sim.notify(platform::kAudioObjectSystemObject, platform::kDeviceListAddress);
    scene.executor.runUntilIdle();
    EXPECT_EQ(scene.countLines("⚠️ BT device "), 1u);

    // The Bluetooth case uses the same half-second delay before re-routing to the default output.
    scene.executor.advance(0.5);
    EXPECT_EQ(outputOf(kPID), "speakers");
    EXPECT_FALSE(manager.getOutputDeviceUID(kPID));
}

TEST_F(AudioTapManagerRoutingTest, VanishedAggregateDeviceIsReRouted) {
    const auto device = *manager.mixDeviceID(kPID);
    scene.executor.runUntilIdle();
    // With no active sub-devices left, the only case to report is the aggregate missing from the
    // device list.
    sim.setActiveSubDevices(device, {});
    sim.removeDevice(device);
    scene.executor.runUntilIdle();
    EXPECT_EQ(
        scene.countLines("⚠️ Audio device " + std::to_string(device) + " no longer in device list for PID 1234\n"), 1u);
    scene.executor.advance(0.5);
    // Re-routing builds a new aggregate with a new id and a running callback.
    EXPECT_NE(*manager.mixDeviceID(kPID), device);
    EXPECT_TRUE(callbackRuns(kPID));
}

TEST_F(AudioTapManagerRoutingTest, ReRouteThatFailsTwiceGivesUpWithOneLine) {
    ASSERT_TRUE(manager.routeToDevice(kPID, "usb"));
    const auto tap = scene.tapOf(kPID);
    scene.executor.runUntilIdle();
    sim.removeDevice(usb);
    scene.executor.runUntilIdle();
    // Every aggregate creation from now on fails, so both the re-route and its retry fail.
    sim.failCall(SimulatedCall::createAggregateDevice, platform::kAudioHardwareUnspecifiedError);

    scene.executor.advance(0.5);
    EXPECT_EQ(scene.countLines("🔄 Re-routing PID 1234"), 1u);
    EXPECT_EQ(scene.countLines("🔄 Retry re-routing PID 1234"), 0u);
    // The retry fires between 1.49 s and 1.51 s after the first attempt, and only one retry is
    // made; thirty more seconds bring no third attempt.
    scene.executor.advance(1.49);
    EXPECT_EQ(scene.countLines("🔄 Retry re-routing PID 1234"), 0u);
    scene.executor.advance(0.02);
    EXPECT_EQ(scene.countLines("🔄 Retry re-routing PID 1234 after device disconnect\n"), 1u);
    EXPECT_EQ(scene.countLines("❌ Re-route failed for PID 1234 — tap may need manual re-tap\n"), 1u);

    scene.executor.advance(30);
    EXPECT_EQ(scene.countLines("🔄 "), 2u) << "no further retry";
    EXPECT_TRUE(manager.hasTap(kPID));
    // Giving up keeps the record and its original tap, with device id 0.
    EXPECT_EQ(scene.tapOf(kPID), tap);
    EXPECT_EQ(manager.mixDeviceID(kPID), 0u);
}

TEST_F(AudioTapManagerRoutingTest, DefaultOutputChangeRebuildsOnlyTheTapsThatFollowIt) {
    sim.addProcess(kOtherPID);
    sim.addProcess(kThirdPID);
    ASSERT_TRUE(manager.createTap(kOtherPID, std::nullopt));
    ASSERT_TRUE(manager.createTap(kThirdPID, std::nullopt));
    // Routing explicitly to "speakers" pins kThirdPID there, even though that is the current
    // default, so it no longer follows the default.
    ASSERT_TRUE(manager.routeToDevice(kThirdPID, "speakers"));
    const auto monitors = scene.addDevice("monitors", "Studio Monitors");

    sim.setDefaultOutputDevice(monitors);
    scene.executor.runUntilIdle();
    EXPECT_EQ(scene.countLines("🔊 Default output changed: speakers → monitors\n"), 1u);
    // It knows the new default output: a notice that changes nothing is no change.
    sim.notify(platform::kAudioObjectSystemObject, platform::kDefaultOutputAddress);
    scene.executor.runUntilIdle();
    EXPECT_EQ(scene.countLines("🔊 Default output changed"), 1u) << "the default output it knows is monitors";
    // Rebuilds fire between 0.29 s and 0.31 s after the change, and only for taps without an
    // explicit device.
    scene.executor.advance(0.29);
    EXPECT_EQ(scene.countLines("🔄 Rebuilding PID "), 0u);
    scene.executor.advance(0.02);
    EXPECT_EQ(scene.countLines("🔄 Rebuilding PID 1234 for new default output monitors\n"), 1u);
    EXPECT_EQ(scene.countLines("🔄 Rebuilding PID 2000 for new default output monitors\n"), 1u);
    EXPECT_EQ(scene.countLines("🔄 Rebuilding PID 3000"), 0u);
    EXPECT_EQ(outputOf(kPID), "monitors");
    EXPECT_EQ(outputOf(kOtherPID), "monitors");
    EXPECT_EQ(outputOf(kThirdPID), "speakers");
    EXPECT_EQ(manager.getOutputDeviceUID(kThirdPID), "speakers");
}

TEST_F(AudioTapManagerRoutingTest, DefaultOutputNotificationWithTheSameDeviceDoesNothing) {
    // A notice whose default is still "speakers" produces neither a change line nor any rebuild
    // within two seconds.
    sim.notify(platform::kAudioObjectSystemObject,
               {platform::kAudioHardwarePropertyDefaultOutputDevice, platform::kAudioObjectPropertyScopeGlobal, 0});
    scene.executor.advance(2.0);
    EXPECT_EQ(scene.countLines("🔊 Default output changed"), 0u);
    EXPECT_EQ(scene.countLines("🔄 "), 0u);
}

TEST_F(AudioTapManagerRoutingTest, NoDefaultOutputLogsNilAndTheRebuildsFail) {
    const auto device = *manager.mixDeviceID(kPID);
    sim.setDefaultOutputDevice(platform::kAudioObjectUnknown);
    scene.executor.runUntilIdle();
    // A missing default output is logged as "nil"; the rebuild line names the target "default".
    EXPECT_EQ(scene.countLines("🔊 Default output changed: speakers → nil\n"), 1u);
    scene.executor.advance(0.3);
    EXPECT_EQ(scene.countLines("🔄 Rebuilding PID 1234 for new default output default\n"), 1u);
    // The requested default and the fallback each fail the UID lookup, which leaves the tap with
    // no device and the old aggregate already destroyed.
    EXPECT_EQ(scene.countLines("Could not get default output device UID"), 2u) << "request and fallback";
    EXPECT_FALSE(sim.aggregateDescription(device));
    EXPECT_EQ(manager.mixDeviceID(kPID), 0u);
    EXPECT_TRUE(manager.hasTap(kPID));

    // Once an output is back, routing works again.
    sim.setDefaultOutputDevice(scene.speakers);
    scene.executor.advance(0.3);
    EXPECT_EQ(outputOf(kPID), "speakers");
    EXPECT_TRUE(callbackRuns(kPID));
}

// A sound server going down takes its session manager, and with it the default output, a moment
// before the connection: the taps are rebuilt neither onto nothing nor when the same output is
// back, and the devices the server lost while away are no disconnect either.
TEST_F(AudioTapManagerRoutingTest, OutputsThatGoWithTheSoundServerRebuildNothing) {
    ASSERT_TRUE(manager.routeToDevice(kPID, "usb"));
    sim.addProcess(kOtherPID);
    ASSERT_TRUE(manager.createTap(kOtherPID, std::nullopt));
    scene.executor.runUntilIdle();
    const auto routed = *manager.mixDeviceID(kPID);
    const auto following = *manager.mixDeviceID(kOtherPID);
    sim.clearCallLog();

    // The default output goes 0.1 s before the service is lost, and the devices go while it is
    // down. None of this may destroy or create aggregates or trigger a UID lookup.
    sim.setDefaultOutputDevice(platform::kAudioObjectUnknown);
    scene.executor.advance(0.1);
    sim.setServiceState(platform::ServiceState::lost);
    sim.removeDevice(usb);
    sim.removeDevice(scene.speakers);
    scene.executor.advance(5.0);
    EXPECT_EQ(sim.callCount(SimulatedCall::destroyAggregateDevice), 0u);
    EXPECT_EQ(sim.callCount(SimulatedCall::createAggregateDevice), 0u);
    EXPECT_EQ(scene.countLines("Could not get default output device UID"), 0u);

    // Back with the same outputs, under new ids, and our devices put back on them.
    const auto speakers = scene.addDevice("speakers", "Speakers");
    sim.setActiveSubDevices(routed, {scene.addDevice("usb", "USB Headset")});
    sim.setActiveSubDevices(following, {speakers});
    sim.setDefaultOutputDevice(speakers);
    sim.setServiceState(platform::ServiceState::recovering);
    scene.executor.advance(5.0);
    EXPECT_EQ(scene.countLines("🔄 Rebuilding PID "), 0u);
    // Both taps keep their original aggregate ids, so nothing was rebuilt across the outage.
    EXPECT_EQ(manager.mixDeviceID(kPID), routed);
    EXPECT_EQ(manager.mixDeviceID(kOtherPID), following);
    EXPECT_EQ(manager.getOutputDeviceUID(kPID), "usb");

    // A change of the default output once the server is back is one of the user's again.
    const auto monitors = scene.addDevice("monitors", "Studio Monitors");
    // After recovery, a change to a new default rebuilds the following tap as usual.
    sim.setDefaultOutputDevice(monitors);
    scene.executor.advance(0.3);
    EXPECT_EQ(scene.countLines("🔊 Default output changed: speakers → monitors\n"), 1u);
    EXPECT_EQ(outputOf(kOtherPID), "monitors");
}

// Unplugging the default output while the system picks another default: both handlers fire, the
// rebuild and the re-route run one after the other, and each tap ends on the new default with one
// aggregate device and a running callback.
TEST_F(AudioTapManagerRoutingTest, DefaultOutputChangeAndDeviceRemovalTogether) {
    // Advancing 0.3 s lets the default-following kPID be rebuilt onto "usb" before the test
    // starts.
    sim.setDefaultOutputDevice(usb);
    scene.executor.advance(0.3);
    sim.addProcess(kOtherPID);
    ASSERT_TRUE(manager.createTap(kOtherPID, std::nullopt));
    ASSERT_TRUE(manager.routeToDevice(kOtherPID, "usb"));
    ASSERT_EQ(outputOf(kPID), "usb");

    // The removal and the default change arrive together. Three seconds cover both the 0.3 s
    // rebuild and the 0.5 s re-route.
    sim.removeDevice(usb);
    sim.setDefaultOutputDevice(scene.speakers);
    scene.executor.runUntilIdle();
    scene.executor.advance(3.0);

    for (platform::ProcessID pid : {kPID, kOtherPID}) {
        EXPECT_EQ(outputOf(pid), "speakers") << pid;
        EXPECT_FALSE(manager.getOutputDeviceUID(pid)) << pid;
        EXPECT_TRUE(callbackRuns(pid)) << pid;
    }
    // Two aggregates means exactly one per tap, with none left over from the rebuild and re-route
    // running one after the other.
    EXPECT_EQ(sim.aggregateDevices().size(), 2u) << "no aggregate device left behind";
    EXPECT_EQ(scene.countLines("❌ Re-route failed"), 0u);
    // The counter restarted with the last rebuild, so two rendered cycles count as two.
    EXPECT_EQ(scene.render(kPID, 2), 2);
    EXPECT_EQ(manager.getCallbackCount(kPID), 2u);
}

TEST_F(AudioTapManagerRoutingTest, PendingReRoutesDoNothingOnceTheManagerIsGone) {
    ASSERT_TRUE(manager.routeToDevice(kPID, "usb"));
    scene.executor.runUntilIdle();
    sim.removeDevice(usb);
    scene.executor.runUntilIdle();
    // The manager is destroyed while the half-second re-route is still pending in the executor.
    scene.manager.reset();
    const auto aggregatesBefore = sim.callCount(SimulatedCall::createAggregateDevice);
    scene.executor.advance(5.0);
    // The pending task creates nothing and logs nothing, and destroying the manager left no
    // aggregate behind.
    EXPECT_EQ(sim.callCount(SimulatedCall::createAggregateDevice), aggregatesBefore);
    EXPECT_EQ(scene.countLines("🔄 "), 0u);
    EXPECT_TRUE(sim.aggregateDevices().empty());
}

}  // namespace
}  // namespace tessaphone::engine
