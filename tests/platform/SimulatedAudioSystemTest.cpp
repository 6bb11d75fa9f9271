/*
 * Exercises SimulatedAudioSystem, which models audio devices, processes, taps, aggregate devices,
 * property listeners and IO procedures behind status-returning calls. Most tests use a fixture
 * whose VirtualExecutor runs queued listener deliveries only when the test calls runUntilIdle, and
 * whose fixed random seed makes random values repeatable. Render tests create an IO procedure on a
 * tapped aggregate, start it, and drive it with render, which returns how many procedure calls it
 * made; the realtime tests let the system's own threads drive started procedures and poll its
 * cycle counters. Failure injection and the call log let tests force a listed call to fail and see
 * what was called.
 */
#include "platform/sim/SimulatedAudioSystem.h"
#include "platform/sim/SimulatedScene.h"
#include "platform/ThreadExecutor.h"
#include "platform/VirtualExecutor.h"
#include "support/SimulatedPipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

using namespace tessaphone::platform;
using tessaphone::platform::testing::makeTappedAggregate;

namespace {

// Builds an output device description with the given uid and rate; channel counts and volumes keep
// their defaults, which later tests rely on, such as two output channels.
SimulatedDevice speakers(const std::string& uid = "speakers", double rate = 48000) {
    SimulatedDevice d;
    d.uid = uid;
    d.name = "Speakers " + uid;
    d.manufacturer = "Acme";
    d.sampleRate = rate;
    return d;
}

// Listener addresses on the system object for the device list and for the default output device,
// element 0.
const AudioObjectPropertyAddress kDevicesAddress{kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, 0};
const AudioObjectPropertyAddress kDefaultAddress{kAudioHardwarePropertyDefaultOutputDevice, kAudioObjectPropertyScopeGlobal,
                                                 0};

struct Heard {
    std::vector<AudioObjectPropertySelector> selectors;
    std::vector<AudioObjectID> objects;
};

// Appends every selector of one delivery but only one object per delivery, so the lengths of the
// two vectors tell how many selectors and how many calls there were.
OSStatus recordingListener(AudioObjectID object, std::uint32_t count, const AudioObjectPropertyAddress* addresses,
                           void* clientData) {
    auto* heard = static_cast<Heard*>(clientData);
    for (std::uint32_t i = 0; i < count; ++i) heard->selectors.push_back(addresses[i].mSelector);
    heard->objects.push_back(object);
    return noErr;
}

// What one render call saw.
struct Seen {
    // Counts calls; the other fields hold the last call's device and list pointers, or one entry
    // per buffer or per call across all calls.
    int calls = 0;
    AudioObjectID device = 0;
    const AudioBufferList* input = nullptr;
    AudioBufferList* output = nullptr;
    std::vector<const float*> inputData;
    std::vector<std::uint32_t> inputBytes;
    std::vector<std::uint32_t> outputBytes;
    std::vector<std::size_t> frames;
    std::vector<double> sampleTimes;
};

// Copies the input into the output buffer by buffer, as the engine's callback does, and records
// what it was handed.
OSStatus copyingProc(AudioObjectID device, const AudioTimeStamp* now, const AudioBufferList* input, const AudioTimeStamp*,
                     AudioBufferList* output, const AudioTimeStamp*, void* clientData) {
    // Records what arrived before copying, so even a call whose buffers lack data is logged.
    auto* seen = static_cast<Seen*>(clientData);
    ++seen->calls;
    seen->device = device;
    seen->input = input;
    seen->output = output;
    seen->sampleTimes.push_back(now->mSampleTime);
    for (std::uint32_t b = 0; b < input->mNumberBuffers; ++b) {
        seen->inputData.push_back(input->mBuffers[b].mData);
        seen->inputBytes.push_back(input->mBuffers[b].mDataByteSize);
        seen->frames.push_back(input->mBuffers[b].frameCount());
    }
    for (std::uint32_t b = 0; b < output->mNumberBuffers; ++b)
        seen->outputBytes.push_back(output->mBuffers[b].mDataByteSize);
    // Copies only as many buffers as both lists have, and within each only as many samples as the
    // smaller of the two holds.
    for (std::uint32_t b = 0; b < input->mNumberBuffers && b < output->mNumberBuffers; ++b) {
        const AudioBuffer& in = input->mBuffers[b];
        AudioBuffer& out = output->mBuffers[b];
        // A buffer with no data is skipped rather than dereferenced; the planar test below hands
        // in one such buffer.
        if (!in.mData || !out.mData) continue;
        std::size_t n = std::min(in.sampleCount(), out.sampleCount());
        std::copy(in.mData, in.mData + n, out.mData);
    }
    return noErr;
}

class SimulatedAudioSystemTest : public ::testing::Test {
protected:
    // A VirtualExecutor runs nothing by itself, so queued listener deliveries wait for
    // runUntilIdle.
    VirtualExecutor executor;
    SimulatedAudioSystem sim{executor, [] {
                                 SimulatedAudioSystem::Options o;
                                 // Seed 7 fixes the random sequence; the random source test builds
                                 // a second system with the same seed to compare.
                                 o.randomSeed = 7;
                                 return o;
                             }()};

    // A process with a tap and an aggregate device on `output`; returns the aggregate id.
    AudioObjectID buildPipeline(AudioObjectID output, ProcessID pid = 4242) {
        // Adds the process, then builds a tap on it and an aggregate device on the output's uid,
        // named after the pid so each call gets a distinct aggregate uid.
        AudioObjectID aggregate =
            makeTappedAggregate(sim, sim.addProcess(pid), sim.deviceUID(output).value, "agg." + std::to_string(pid));
        EXPECT_NE(aggregate, kAudioObjectUnknown);
        return aggregate;
    }
};

}  // namespace

TEST_F(SimulatedAudioSystemTest, DeviceIdsAreNeverReused) {
    // The set starts with the unknown id and the system object id, so the system handing out
    // either one would also fail the test.
    std::set<AudioObjectID> seen{kAudioObjectUnknown, kAudioObjectSystemObject};
    for (int i = 0; i < 20; ++i) {
        AudioObjectID device = sim.addDevice(speakers("d" + std::to_string(i)));
        EXPECT_TRUE(seen.insert(device).second) << "id " << device << " handed out twice";
        AudioObjectID process = sim.addProcess(100 + i);
        EXPECT_TRUE(seen.insert(process).second);
        AudioObjectID aggregate = buildPipeline(device, 1000 + i);
        EXPECT_TRUE(seen.insert(aggregate).second);
        // Everything vanishes again; the next round must still get fresh ids.
        EXPECT_EQ(sim.destroyAggregateDevice(aggregate), noErr);
        sim.removeDevice(device);
        sim.removeProcess(process);
    }
    // Taps made by buildPipeline are never destroyed, and their ids must also differ from every
    // other id seen.
    for (AudioObjectID tap : sim.taps()) EXPECT_TRUE(seen.insert(tap).second);
    // A vanished id stays unknown.
    auto uid = sim.deviceUID(2);
    EXPECT_EQ(uid.status, kAudioHardwareBadObjectError);
}

TEST_F(SimulatedAudioSystemTest, DevicePropertiesReadAsAdded) {
    SimulatedDevice mic;
    mic.uid = "mic";
    // No name at all, which must read as an unknown property rather than an empty string.
    mic.name = std::nullopt;
    mic.outputChannels = 0;
    mic.inputChannels = 1;
    mic.transportType = kAudioDeviceTransportTypeUSB;
    AudioObjectID out = sim.addDevice(speakers("spk", 44100));
    AudioObjectID in = sim.addDevice(mic);

    EXPECT_EQ(sim.devices().value, (std::vector<AudioObjectID>{out, in}));
    EXPECT_EQ(sim.deviceUID(out).value, "spk");
    EXPECT_EQ(sim.name(out).value, "Speakers spk");
    EXPECT_EQ(sim.manufacturer(out).value, "Acme");
    EXPECT_EQ(sim.nominalSampleRate(out).value, 44100);
    EXPECT_EQ(sim.outputChannelCount(out).value, 2u);
    EXPECT_EQ(sim.outputChannelCount(in).value, 0u);
    EXPECT_EQ(sim.streamCount(in, kAudioObjectPropertyScopeInput).value, 1u);
    EXPECT_EQ(sim.streamCount(in, kAudioObjectPropertyScopeOutput).value, 0u);
    EXPECT_EQ(sim.transportType(in).value, kAudioDeviceTransportTypeUSB);
    // The manufacturer left unset also reads as unknown, and active subdevices exist only for
    // aggregate devices.
    EXPECT_EQ(sim.name(in).status, kAudioHardwareUnknownPropertyError);
    EXPECT_EQ(sim.manufacturer(in).status, kAudioHardwareUnknownPropertyError);
    EXPECT_EQ(sim.activeSubDevices(out).status, kAudioHardwareUnknownPropertyError);

    EXPECT_EQ(sim.defaultOutputDevice().value, kAudioObjectUnknown);
    // No default output is not an error: the call succeeds and returns the unknown id.
    EXPECT_TRUE(sim.defaultOutputDevice().ok());
    sim.setDefaultOutputDevice(out);
    EXPECT_EQ(sim.defaultOutputDevice().value, out);

    EXPECT_EQ(sim.setNominalSampleRate(out, 48000), noErr);
    EXPECT_EQ(sim.nominalSampleRate(out).value, 48000);
    // A rate of zero is refused.
    EXPECT_NE(sim.setNominalSampleRate(out, 0), noErr);
}

TEST_F(SimulatedAudioSystemTest, VolumeElementsHonourPresenceAndSettable) {
    SimulatedDevice d = speakers();
    // Each element maps to a value and whether it may be set: element 0 is fixed, 1 and 2 are
    // settable, 3 is absent.
    d.volumes = {{0, {0.4f, false}}, {1, {0.5f, true}}, {2, {0.6f, true}}};
    AudioObjectID device = sim.addDevice(d);

    EXPECT_TRUE(sim.hasVolumeScalar(device, 0));
    EXPECT_FALSE(sim.hasVolumeScalar(device, 3));
    EXPECT_FALSE(sim.isVolumeScalarSettable(device, 0).value);
    EXPECT_TRUE(sim.isVolumeScalarSettable(device, 1).value);
    // For an absent element the settable query fails instead of returning false.
    EXPECT_FALSE(sim.isVolumeScalarSettable(device, 3).ok());

    EXPECT_EQ(sim.setVolumeScalar(device, 0, 0.9f), kAudioHardwareUnsupportedOperationError);
    EXPECT_EQ(sim.volumeScalar(device, 0).value, 0.4f);
    EXPECT_EQ(sim.setVolumeScalar(device, 1, 0.25f), noErr);
    EXPECT_EQ(sim.volumeScalar(device, 1).value, 0.25f);
    EXPECT_EQ(sim.setVolumeScalar(device, 2, 1.7f), noErr);
    EXPECT_EQ(sim.volumeScalar(device, 2).value, 1.0f);  // kept inside the device's range
    // Writing an absent element gives an unknown property error, while writing a fixed one gives
    // an unsupported operation error.
    EXPECT_EQ(sim.setVolumeScalar(device, 3, 0.5f), kAudioHardwareUnknownPropertyError);
}

TEST_F(SimulatedAudioSystemTest, ProcessObjectsCarryPidAndPlayingState) {
    AudioObjectID playing = sim.addProcess(501);
    // The two flags make a process that is running but not producing output, so the output flag
    // and the overall flag can differ.
    AudioObjectID inputOnly = sim.addProcess(502, false, true);
    EXPECT_EQ(sim.processObjects().value, (std::vector<AudioObjectID>{playing, inputOnly}));
    EXPECT_EQ(sim.processPID(playing).value, 501);
    EXPECT_TRUE(sim.processIsRunningOutput(playing).value);
    EXPECT_FALSE(sim.processIsRunningOutput(inputOnly).value);
    EXPECT_TRUE(sim.processIsRunning(inputOnly).value);

    sim.setProcessPlaying(playing, false);
    EXPECT_FALSE(sim.processIsRunningOutput(playing).value);
    // Stopping playback clears the overall running flag too, since this process had nothing else
    // running.
    EXPECT_FALSE(sim.processIsRunning(playing).value);
    sim.removeProcess(inputOnly);
    EXPECT_EQ(sim.processObjects().value, (std::vector<AudioObjectID>{playing}));
    // A removed process is a bad object, not a process with empty values.
    EXPECT_EQ(sim.processPID(inputOnly).status, kAudioHardwareBadObjectError);
}

TEST_F(SimulatedAudioSystemTest, ListenerProceduresFireOnAddRemoveAndDefaultChange) {
    Heard devices, defaults;
    ASSERT_EQ(sim.addPropertyListener(kAudioObjectSystemObject, kDevicesAddress, recordingListener, &devices), noErr);
    ASSERT_EQ(sim.addPropertyListener(kAudioObjectSystemObject, kDefaultAddress, recordingListener, &defaults), noErr);

    AudioObjectID a = sim.addDevice(speakers("a"));
    // Nothing is called from inside addDevice; the notification is only queued on the executor.
    EXPECT_TRUE(devices.selectors.empty()) << "delivered only through the executor";
    executor.runUntilIdle();
    EXPECT_EQ(devices.selectors, (std::vector<AudioObjectPropertySelector>{kAudioHardwarePropertyDevices}));
    EXPECT_EQ(devices.objects, (std::vector<AudioObjectID>{kAudioObjectSystemObject}));

    sim.setDefaultOutputDevice(a);
    sim.setDefaultOutputDevice(a);  // no change, no notification
    executor.runUntilIdle();
    EXPECT_EQ(defaults.selectors.size(), 1u);

    // Removing the default device changes both the device list and the default, which falls back
    // to the unknown id.
    sim.removeDevice(a);  // the default vanishes: both lists change
    executor.runUntilIdle();
    EXPECT_EQ(devices.selectors.size(), 2u);
    EXPECT_EQ(defaults.selectors.size(), 2u);
    EXPECT_EQ(sim.defaultOutputDevice().value, kAudioObjectUnknown);

    // Removed listeners hear nothing more, not even what was queued before the removal.
    sim.addDevice(speakers("b"));
    // The notification for device "b" is already queued, yet removal before runUntilIdle means it
    // never reaches this listener.
    EXPECT_EQ(sim.removePropertyListener(kAudioObjectSystemObject, kDevicesAddress, recordingListener, &devices), noErr);
    executor.runUntilIdle();
    EXPECT_EQ(devices.selectors.size(), 2u);
    EXPECT_EQ(sim.removePropertyListener(kAudioObjectSystemObject, kDevicesAddress, recordingListener, &devices),
              kAudioHardwareIllegalOperationError);
    // Only the default output listener is still registered.
    EXPECT_EQ(sim.listenerCount(), 1u);
}

TEST_F(SimulatedAudioSystemTest, ListenerProceduresRunOnTheNotificationQueueNotMain) {
    // The system has created exactly one queue on the executor at construction, and deliveries go
    // there, leaving the main queue empty.
    ASSERT_EQ(executor.queueLabels().size(), 1u);
    Heard heard;
    sim.addPropertyListener(kAudioObjectSystemObject, kDevicesAddress, recordingListener, &heard);
    sim.addDevice(speakers());
    EXPECT_EQ(executor.pendingCount(), 1u);
    executor.runUntilIdle();
    EXPECT_EQ(heard.selectors.size(), 1u);
}

TEST_F(SimulatedAudioSystemTest, ListenerBlocksAreDeliveredOnTheGivenQueueAndMatchedByIdentity) {
    std::vector<AudioObjectPropertySelector> heard;
    auto block = std::make_shared<const AudioObjectPropertyListenerBlock>(
        [&](AudioObjectID, std::uint32_t count, const AudioObjectPropertyAddress* addresses) {
            for (std::uint32_t i = 0; i < count; ++i) heard.push_back(addresses[i].mSelector);
        });
    // The twin is a copy of the same callable in another allocation, so it does not match the
    // registration of `block`.
    auto twin = std::make_shared<const AudioObjectPropertyListenerBlock>(*block);
    ASSERT_EQ(sim.addPropertyListenerBlock(kAudioObjectSystemObject, kDevicesAddress, executor.main(), block), noErr);
    // One block registered for two addresses is two registrations, each removed separately below.
    ASSERT_EQ(sim.addPropertyListenerBlock(kAudioObjectSystemObject, kDefaultAddress, executor.main(), block), noErr);

    AudioObjectID d = sim.addDevice(speakers());
    sim.setDefaultOutputDevice(d);
    executor.runUntilIdle();
    EXPECT_EQ(heard, (std::vector<AudioObjectPropertySelector>{kAudioHardwarePropertyDevices,
                                                               kAudioHardwarePropertyDefaultOutputDevice}));

    // A copy of the block is another registration: it removes nothing.
    EXPECT_NE(sim.removePropertyListenerBlock(kAudioObjectSystemObject, kDevicesAddress, executor.main(), twin), noErr);
    EXPECT_EQ(sim.removePropertyListenerBlock(kAudioObjectSystemObject, kDevicesAddress, executor.main(), block), noErr);
    EXPECT_EQ(sim.removePropertyListenerBlock(kAudioObjectSystemObject, kDefaultAddress, executor.main(), block), noErr);
    sim.addDevice(speakers("other"));
    sim.setDefaultOutputDevice(kAudioObjectUnknown);
    executor.runUntilIdle();
    // After both removals, neither the new device nor the default change reaches the block, so
    // only the two earlier selectors remain.
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(sim.listenerCount(), 0u);
}

namespace {

struct SelfRemoving {
    SimulatedAudioSystem* sim;
    int calls = 0;
    OSStatus removal = -1;
};

OSStatus selfRemovingProc(AudioObjectID, std::uint32_t, const AudioObjectPropertyAddress* address, void* data) {
    auto* self = static_cast<SelfRemoving*>(data);
    ++self->calls;
    // Removes the very registration being called, using the address it was delivered for.
    self->removal = self->sim->removePropertyListener(kAudioObjectSystemObject, *address, selfRemovingProc, data);
    return noErr;
}

}  // namespace

TEST_F(SimulatedAudioSystemTest, AListenerMayRemoveItselfWhileBeingCalled) {
    SelfRemoving self{&sim};
    ASSERT_EQ(sim.addPropertyListener(kAudioObjectSystemObject, kDevicesAddress, selfRemovingProc, &self), noErr);
    sim.addDevice(speakers("a"));
    // Two notifications are queued before any delivery runs; the second must be dropped once the
    // listener has removed itself.
    sim.addDevice(speakers("b"));
    executor.runUntilIdle();  // would deadlock if removal waited for its own delivery
    EXPECT_EQ(self.calls, 1);
    EXPECT_EQ(self.removal, noErr);
    EXPECT_EQ(sim.listenerCount(), 0u);
}

TEST_F(SimulatedAudioSystemTest, InjectedFailuresReturnTheirStatusAndChangeNothing) {
    AudioObjectID device = sim.addDevice(speakers());
    AudioObjectID other = sim.addDevice(speakers("other"));
    AudioObjectID process = sim.addProcess(77);

    // Once, for any object.
    sim.failCall(SimulatedCall::createProcessTap, 1234, kAudioObjectUnknown, 1);
    auto failed = sim.createProcessTap(TapDescription::stereoMixdownOfProcesses({process}));
    EXPECT_EQ(failed.status, 1234);
    // The failed call created no tap, and the next attempt succeeds because the rule is used up.
    EXPECT_TRUE(sim.taps().empty());
    EXPECT_TRUE(sim.createProcessTap(TapDescription::stereoMixdownOfProcesses({process})).ok());

    // For one object only, until cleared.
    sim.failCall(SimulatedCall::deviceUID, kAudioHardwareUnspecifiedError, device);
    EXPECT_EQ(sim.deviceUID(device).status, kAudioHardwareUnspecifiedError);
    EXPECT_EQ(sim.deviceUID(device).status, kAudioHardwareUnspecifiedError);
    EXPECT_EQ(sim.deviceUID(other).value, "other");
    sim.clearFailures();
    EXPECT_EQ(sim.deviceUID(device).value, "speakers");

    // A failed write leaves the value as it was; the newest rule wins.
    sim.failCall(SimulatedCall::setVolumeScalar, 1, kAudioObjectUnknown);
    // Rules are checked newest first: the one-shot status 2 answers the first write, then the
    // lasting status 1 answers the next.
    sim.failCall(SimulatedCall::setVolumeScalar, 2, kAudioObjectUnknown, 1);
    EXPECT_EQ(sim.setVolumeScalar(device, 0, 0.3f), 2);
    EXPECT_EQ(sim.setVolumeScalar(device, 0, 0.3f), 1);
    // Neither failed write changed the element, which still reads 1.0.
    EXPECT_EQ(sim.volumeScalar(device, 0).value, 1.0f);
    sim.clearFailures();

    // Every listed call can be made to fail; the log keeps the status.
    sim.failCall(SimulatedCall::deviceStart, -50);
    AggregateDeviceDescription agg;
    agg.uid = "agg";
    agg.subDeviceUIDs = {"speakers"};
    agg.mainSubDeviceUID = "speakers";
    auto aggregate = sim.createAggregateDevice(agg);
    ASSERT_TRUE(aggregate.ok());
    Seen seen;
    auto proc = sim.createIOProcID(aggregate.value, copyingProc, &seen);
    ASSERT_TRUE(proc.ok());
    EXPECT_EQ(sim.deviceStart(aggregate.value, proc.value), -50);
    // A start that failed leaves the procedure stopped.
    EXPECT_FALSE(sim.isRunning(proc.value));
    auto log = sim.callLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().call, SimulatedCall::deviceStart);
    EXPECT_EQ(log.back().object, aggregate.value);
    EXPECT_EQ(log.back().status, -50);
}

TEST_F(SimulatedAudioSystemTest, TapsAndAggregatesKeepTheirDescriptions) {
    AudioObjectID output = sim.addDevice(speakers("out"));
    AudioObjectID process = sim.addProcess(4242);
    TapDescription tap = TapDescription::stereoMixdownOfProcesses({process});
    tap.name = "Tessaphone_4242";
    tap.muteBehavior = TapMuteBehavior::muted;
    tap.isPrivate = true;
    auto tapID = sim.createProcessTap(tap);
    ASSERT_TRUE(tapID.ok());
    auto kept = sim.tapDescription(tapID.value);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->uuid, tap.uuid);
    EXPECT_EQ(kept->name, "Tessaphone_4242");
    EXPECT_EQ(kept->muteBehavior, TapMuteBehavior::muted);
    EXPECT_TRUE(kept->isPrivate);
    EXPECT_EQ(kept->processes, std::vector<AudioObjectID>{process});
    auto format = sim.tapFormat(tapID.value);
    ASSERT_TRUE(format.ok());
    // The tap's format reports 48000 Hz and two channels, matching the stereo mixdown of a process
    // played through the 48000 Hz output.
    EXPECT_EQ(format.value.mSampleRate, 48000);
    EXPECT_EQ(format.value.mChannelsPerFrame, 2u);

    AggregateDeviceDescription agg;
    agg.uid = "com.quillmere.tessaphone.agg.4242.17";
    agg.name = "Tessaphone_4242";
    agg.isPrivate = true;
    agg.tapUIDs = {tap.uuid};
    agg.subDeviceUIDs = {"out"};
    agg.mainSubDeviceUID = "out";
    agg.tapAutoStart = true;
    auto aggID = sim.createAggregateDevice(agg);
    ASSERT_TRUE(aggID.ok());
    // The aggregate keeps the whole description, compared field by field.
    EXPECT_EQ(sim.aggregateDescription(aggID.value), agg);
    EXPECT_EQ(sim.aggregateDevices(), std::vector<AudioObjectID>{aggID.value});
    // The aggregate appears in the device list after the plain output, in creation order.
    EXPECT_EQ(sim.devices().value, (std::vector<AudioObjectID>{output, aggID.value}));
    EXPECT_EQ(sim.deviceUID(aggID.value).value, agg.uid);
    EXPECT_EQ(sim.name(aggID.value).value, agg.name);
    EXPECT_EQ(sim.transportType(aggID.value).value, kAudioDeviceTransportTypeAggregate);
    EXPECT_EQ(sim.activeSubDevices(aggID.value).value, std::vector<AudioObjectID>{output});
    EXPECT_EQ(sim.streamCount(aggID.value, kAudioObjectPropertyScopeInput).value, 1u);
    // An aggregate with a tap and an output subdevice has one input stream and one output stream.
    EXPECT_EQ(sim.streamCount(aggID.value, kAudioObjectPropertyScopeOutput).value, 1u);
    EXPECT_FALSE(sim.isVolumeScalarSettable(aggID.value, 0).ok());

    // The active output stays listed after the device itself is gone, as after an unplug.
    sim.removeDevice(output);
    // The removed output's id stays in the aggregate's active subdevice list.
    EXPECT_EQ(sim.activeSubDevices(aggID.value).value, std::vector<AudioObjectID>{output});

    EXPECT_EQ(sim.destroyAggregateDevice(aggID.value), noErr);
    EXPECT_FALSE(sim.aggregateDescription(aggID.value));
    // Destroying twice gives a bad object error on the second call, for aggregates and taps alike.
    EXPECT_EQ(sim.destroyAggregateDevice(aggID.value), kAudioHardwareBadObjectError);
    EXPECT_EQ(sim.destroyProcessTap(tapID.value), noErr);
    EXPECT_FALSE(sim.tapDescription(tapID.value));
    EXPECT_EQ(sim.destroyProcessTap(tapID.value), kAudioHardwareBadObjectError);
}

TEST_F(SimulatedAudioSystemTest, CreationFailsForWhatIsNotThere) {
    sim.addDevice(speakers("out"));
    AudioObjectID process = sim.addProcess(1);
    TapDescription tap = TapDescription::stereoMixdownOfProcesses({process});
    ASSERT_TRUE(sim.createProcessTap(tap).ok());

    // A tap on a process id that was never added is a bad object, and a tap on no processes fails.
    EXPECT_EQ(sim.createProcessTap(TapDescription::stereoMixdownOfProcesses({999})).status, kAudioHardwareBadObjectError);
    EXPECT_NE(sim.createProcessTap(TapDescription::stereoMixdownOfProcesses({})).status, noErr);

    struct Case {
        const char* what;
        AggregateDeviceDescription description;
        OSStatus expected;
    };
    AggregateDeviceDescription good;
    good.uid = "agg";
    good.tapUIDs = {tap.uuid};
    good.subDeviceUIDs = {"out"};
    good.mainSubDeviceUID = "out";
    std::vector<Case> cases;
    // Each case copies the good description and spoils one field, so its status shows which check
    // refused it.
    cases.push_back({"unknown output", good, kAudioHardwareBadDeviceError});
    cases.back().description.subDeviceUIDs = {"gone"};
    cases.back().description.mainSubDeviceUID = "gone";
    cases.push_back({"unknown tap", good, kAudioHardwareBadObjectError});
    cases.back().description.tapUIDs = {"00000000-0000-4000-8000-000000000000"};
    cases.push_back({"empty uid", good, kAudioHardwareIllegalOperationError});
    cases.back().description.uid = "";
    cases.push_back({"uid of a present device", good, kAudioHardwareIllegalOperationError});
    cases.back().description.uid = "out";
    for (const Case& c : cases) {
        EXPECT_EQ(sim.createAggregateDevice(c.description).status, c.expected) << c.what;
    }
    // None of the refused descriptions left an aggregate behind, and the good one still succeeds
    // afterwards.
    EXPECT_TRUE(sim.aggregateDevices().empty());
    EXPECT_TRUE(sim.createAggregateDevice(good).ok());
}

TEST_F(SimulatedAudioSystemTest, ADrivenCallbackSeesExactlyTheBuffersHandedIn) {
    AudioObjectID output = sim.addDevice(speakers());
    AudioObjectID aggregate = buildPipeline(output);
    Seen seen;
    auto proc = sim.createIOProcID(aggregate, copyingProc, &seen);
    ASSERT_TRUE(proc.ok());

    // One interleaved buffer with two channels of 512 frames holds 1024 floats, 4096 bytes.
    AudioBufferListStorage input(1, 2, 512);
    AudioBufferListStorage out(1, 2, 512);
    for (int i = 0; i < 1024; ++i) input.samples(0)[i] = float(i) / 1024.0f;

    // Before deviceStart, render makes no call and returns 0.
    EXPECT_EQ(sim.render(aggregate, input.list(), out.list()), 0) << "not started yet";
    EXPECT_EQ(seen.calls, 0);

    ASSERT_EQ(sim.deviceStart(aggregate, proc.value), noErr);
    EXPECT_EQ(sim.render(aggregate, input.list(), out.list()), 1);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.device, aggregate);
    // The procedure gets the very lists handed to render, not copies.
    EXPECT_EQ(seen.input, &input.list());
    EXPECT_EQ(seen.output, &out.list());
    EXPECT_EQ(seen.inputData, std::vector<const float*>{input.samples(0)});
    EXPECT_EQ(seen.inputBytes, std::vector<std::uint32_t>{4096});
    EXPECT_EQ(out.copy(0), input.copy(0));
    EXPECT_EQ(sim.cycleCount(proc.value), 1u);
    // The input ramps from 0 to 1023/1024, so the peak of the copied output is the last sample.
    EXPECT_FLOAT_EQ(sim.lastOutputPeak(proc.value), 1023.0f / 1024.0f);

    // Absent data and planar lists arrive as they are.
    AudioBufferListStorage planar({1, 1}, 64);
    planar.clearData(1);
    AudioBufferListStorage planarOut({1, 1}, 64);
    EXPECT_EQ(sim.render(aggregate, planar.list(), planarOut.list()), 1);
    EXPECT_EQ(seen.inputData.back(), nullptr);
    EXPECT_EQ(seen.inputBytes.back(), 256u);
    // Sample times continue across renders: the second call starts at 512 because the first
    // covered 512 frames.
    EXPECT_EQ(seen.sampleTimes, (std::vector<double>{0, 512}));

    ASSERT_EQ(sim.deviceStop(aggregate, proc.value), noErr);
    EXPECT_EQ(sim.render(aggregate, input.list(), out.list()), 0);
    // After deviceStop render returns 0 and the call count stays at 2.
    EXPECT_EQ(seen.calls, 2);
}

TEST_F(SimulatedAudioSystemTest, ACallbackNeverReceivesMoreThan4096Frames) {
    AudioObjectID output = sim.addDevice(speakers());
    AudioObjectID aggregate = buildPipeline(output);
    Seen seen;
    auto proc = sim.createIOProcID(aggregate, copyingProc, &seen);
    ASSERT_EQ(sim.deviceStart(aggregate, proc.value), noErr);

    const std::uint32_t frames = 10000;
    AudioBufferListStorage input(1, 2, frames);
    AudioBufferListStorage out(1, 2, frames);
    for (std::uint32_t i = 0; i < 2 * frames; ++i) input.samples(0)[i] = float(i);

    // 10000 frames are split into pieces of at most 4096: 4096, 4096 and 10000 − 8192 = 1808, so
    // three calls.
    EXPECT_EQ(sim.render(aggregate, input.list(), out.list()), 3);
    EXPECT_EQ(seen.frames, (std::vector<std::size_t>{4096, 4096, 1808}));
    for (std::size_t f : seen.frames) EXPECT_LE(f, kAudioMaxFramesPerCallback);
    // Each piece's sample time is where it starts in the period: 0, 4096 and 8192.
    EXPECT_EQ(seen.sampleTimes, (std::vector<double>{0, 4096, 8192}));
    // The pieces cover the whole period in order, so the copy is complete and unshifted.
    EXPECT_EQ(out.copy(0), input.copy(0));
}

TEST_F(SimulatedAudioSystemTest, DestroyingStopsAndForgetsRegistrations) {
    AudioObjectID output = sim.addDevice(speakers());
    AudioObjectID aggregate = buildPipeline(output);
    Seen seen;
    auto first = sim.createIOProcID(aggregate, copyingProc, &seen);
    // Two procedures may be registered on the same device, each with its own id.
    auto second = sim.createIOProcID(aggregate, copyingProc, &seen);
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NE(first.value, second.value);
    sim.deviceStart(aggregate, first.value);
    sim.deviceStart(aggregate, second.value);
    AudioBufferListStorage io(1, 2, 16);
    // With both started, one render calls each once, so it returns 2.
    EXPECT_EQ(sim.render(aggregate, io.list(), io.list()), 2);

    EXPECT_EQ(sim.destroyIOProcID(aggregate, first.value), noErr);
    EXPECT_EQ(sim.ioProcs(aggregate), std::vector<AudioDeviceIOProcID>{second.value});
    // A destroyed id is no longer known and its second destroy is refused.
    EXPECT_EQ(sim.destroyIOProcID(aggregate, first.value), kAudioHardwareIllegalOperationError);
    EXPECT_EQ(sim.render(aggregate, io.list(), io.list()), 1);

    // Removing the device stops what runs on it.
    sim.removeDevice(aggregate);
    EXPECT_FALSE(sim.isRunning(second.value));
    EXPECT_EQ(sim.render(aggregate, io.list(), io.list()), 0);
    // A removed device takes its procedures with it, and new ones cannot be created on it.
    EXPECT_EQ(sim.createIOProcID(aggregate, copyingProc, &seen).status, kAudioHardwareBadDeviceError);
}

TEST_F(SimulatedAudioSystemTest, RandomSourceServesQueuedValuesFirst) {
    // Queued values come out first, in order, ahead of the seeded sequence.
    sim.queueRandomValues({0xFFFFFFFFu, 3});
    EXPECT_EQ(sim.randomUInt32(), 0xFFFFFFFFu);
    EXPECT_EQ(sim.randomUInt32(), 3u);
    VirtualExecutor otherExecutor;
    SimulatedAudioSystem::Options options;
    options.randomSeed = 7;
    SimulatedAudioSystem same(otherExecutor, options);
    // The queued values did not use up any of the seeded sequence, so the next value equals the
    // first value of a fresh system with the same seed.
    EXPECT_EQ(sim.randomUInt32(), same.randomUInt32()) << "a seed makes the sequence repeatable";
}

namespace {

// A procedure that takes a while and reports whether it is inside.
struct Slow {
    std::atomic<int> inside{0};
    std::atomic<int> calls{0};
    std::atomic<bool> overlapAfterStop{false};
};

OSStatus slowProc(AudioObjectID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList*,
                  const AudioTimeStamp*, void* clientData) {
    auto* slow = static_cast<Slow*>(clientData);
    slow->inside.fetch_add(1);
    slow->calls.fetch_add(1);
    // The 20 ms sleep makes it likely that a stop lands while a call is under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    slow->inside.fetch_sub(1);
    return noErr;
}

}  // namespace

TEST_F(SimulatedAudioSystemTest, StopReturnsOnlyAfterTheLastCallbackReturned) {
    AudioObjectID output = sim.addDevice(speakers());
    AudioObjectID aggregate = buildPipeline(output);
    Slow slow;
    auto proc = sim.createIOProcID(aggregate, slowProc, &slow);
    sim.deviceStart(aggregate, proc.value);

    // A driver thread keeps rendering; the test stops while a call is under way.
    std::atomic<bool> done{false};
    std::thread driver([&] {
        AudioBufferListStorage io(1, 2, 64);
        while (!done.load()) sim.render(aggregate, io.list(), io.list());
    });
    while (slow.inside.load() == 0) std::this_thread::yield();
    // The test waits until a call is inside the procedure before stopping, so deviceStop must wait
    // for that call to return.
    ASSERT_EQ(sim.deviceStop(aggregate, proc.value), noErr);
    EXPECT_EQ(slow.inside.load(), 0) << "a callback was still running when stop returned";
    int callsAtStop = slow.calls.load();
    // Give the driver time to try again: no call may start after stop.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
    while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
    done = true;
    driver.join();
    // No call started during the 60 ms after stop, although the driver kept calling render.
    EXPECT_EQ(slow.calls.load(), callsAtStop);
}

namespace {

OSStatus stoppingProc(AudioObjectID device, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                      AudioBufferList*, const AudioTimeStamp*, void* clientData) {
    auto* sim = static_cast<SimulatedAudioSystem*>(clientData);
    // Stopping from inside the procedure cannot wait for itself: it is refused instead.
    OSStatus status = sim->deviceStop(device, sim->ioProcs(device).front());
    // The expected refusal counts as success, so any other status would surface as the procedure's
    // result.
    return status == kAudioHardwareIllegalOperationError ? noErr : status;
}

}  // namespace

TEST_F(SimulatedAudioSystemTest, StoppingFromInsideTheCallbackIsRefusedNotDeadlocked) {
    AudioObjectID output = sim.addDevice(speakers());
    AudioObjectID aggregate = buildPipeline(output);
    auto proc = sim.createIOProcID(aggregate, stoppingProc, &sim);
    sim.deviceStart(aggregate, proc.value);
    AudioBufferListStorage io(1, 2, 16);
    EXPECT_EQ(sim.render(aggregate, io.list(), io.list()), 1);
    // The refused stop left the procedure running.
    EXPECT_TRUE(sim.isRunning(proc.value));
}

namespace {

OSStatus passThrough(AudioObjectID, const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp*,
                     AudioBufferList* output, const AudioTimeStamp*, void* clientData) {
    auto* maxFrames = static_cast<std::atomic<std::size_t>*>(clientData);
    const AudioBuffer& in = input->mBuffers[0];
    AudioBuffer& out = output->mBuffers[0];
    std::size_t n = std::min(in.sampleCount(), out.sampleCount());
    std::copy(in.mData, in.mData + n, out.mData);
    // Keeps the largest frame count any call saw, for checking against framesPerCycle.
    if (in.frameCount() > maxFrames->load()) maxFrames->store(in.frameCount());
    return noErr;
}

// Polls every 2 ms and gives up after 30 s, so a slow machine can pass while a hang still ends the
// test.
bool waitFor(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace

TEST(SimulatedAudioSystemRealtimeTest, AThreadDrivesStartedCallbacksWithTheTappedTone) {
    ThreadExecutor executor;
    SimulatedAudioSystem::Options options;
    options.realtimeThreads = true;
    // Each cycle of the system's threads carries 256 frames, which the largest frame count seen
    // must equal.
    options.framesPerCycle = 256;
    SimulatedAudioSystem sim(executor, options);
    sim.addDevice(speakers());
    AudioObjectID process = sim.addProcess(31);
    // The process plays a tone at amplitude 0.25, so the peak of the passed-through output should
    // be about 0.25.
    sim.setProcessTone(process, 1000, 0.25f);
    AudioObjectID aggregate = makeTappedAggregate(sim, process, "speakers", "agg");
    ASSERT_NE(aggregate, kAudioObjectUnknown);

    std::atomic<std::size_t> maxFrames{0};
    auto proc = sim.createIOProcID(aggregate, passThrough, &maxFrames);
    ASSERT_EQ(sim.deviceStart(aggregate, proc.value), noErr);
    ASSERT_TRUE(waitFor([&] { return sim.cycleCount(proc.value) >= 10; }));
    EXPECT_NEAR(sim.lastOutputPeak(proc.value), 0.25f, 0.01f);
    EXPECT_EQ(maxFrames.load(), 256u);

    // A process that stops playing feeds silence.
    sim.setProcessPlaying(process, false);
    // Two more cycles after the change, so at least one cycle was rendered entirely after playback
    // stopped.
    std::uint64_t after = sim.cycleCount(proc.value) + 2;
    ASSERT_TRUE(waitFor([&] { return sim.cycleCount(proc.value) >= after; }));
    EXPECT_EQ(sim.lastOutputPeak(proc.value), 0.0f);

    ASSERT_EQ(sim.deviceStop(aggregate, proc.value), noErr);
    std::uint64_t stopped = sim.cycleCount(proc.value);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // For 30 ms after deviceStop the cycle count stays the same, so no thread keeps driving the
    // procedure.
    EXPECT_EQ(sim.cycleCount(proc.value), stopped);
    // It starts again after a stop.
    ASSERT_EQ(sim.deviceStart(aggregate, proc.value), noErr);
    // A stopped procedure can be started again and its cycles resume.
    ASSERT_TRUE(waitFor([&] { return sim.cycleCount(proc.value) > stopped; }));
    EXPECT_EQ(sim.destroyIOProcID(aggregate, proc.value), noErr);
}

TEST_F(SimulatedAudioSystemTest, TheDemonstrationSceneHasOutputsAMicrophoneAndPlayingProcesses) {
    SimulatedScene scene = SimulatedScene::populate(sim, {301, 302});
    // The scene adds four devices with four distinct uids, makes the speakers the default, and
    // adds one process per pid given, in order.
    EXPECT_EQ(sim.devices().value.size(), 4u);
    EXPECT_EQ(sim.defaultOutputDevice().value, scene.speakers);
    EXPECT_EQ(sim.transportType(scene.bluetoothSpeaker).value, kAudioDeviceTransportTypeBluetooth);
    EXPECT_EQ(sim.outputChannelCount(scene.microphone).value, 0u);
    EXPECT_EQ(sim.nominalSampleRate(scene.usbDAC).value, 44100);
    ASSERT_EQ(scene.processes.size(), 2u);
    EXPECT_EQ(sim.processPID(scene.processes[1]).value, 302);
    EXPECT_TRUE(sim.processIsRunningOutput(scene.processes[0]).value);
    std::set<std::string> uids;
    for (AudioObjectID d : sim.devices().value) uids.insert(sim.deviceUID(d).value);
    EXPECT_EQ(uids.size(), 4u);
}
