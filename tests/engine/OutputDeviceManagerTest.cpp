/*
 * Runs OutputDeviceManager against a SimulatedAudioSystem whose work runs on a VirtualExecutor, so
 * each test chooses when queued work runs by calling runUntilIdle. The tests check the published
 * list: sorting, filtering, a placeholder name, and the default flag. They also check that the
 * list is published before the default UID, that the list rebuilds when devices come and go, and
 * how failed reads turn out. The last test checks that the manager drops its listeners when
 * destroyed.
 */
#include "engine/OutputDeviceManager.h"
#include "platform/VirtualExecutor.h"
#include "platform/sim/SimulatedAudioSystem.h"

#include <gtest/gtest.h>

using namespace tessaphone::engine;
using namespace tessaphone::platform;

namespace {

// Builds a simulated device with two outputs and a maker by default; passing 0 outputs makes it
// input-only, and passing nullopt leaves the name or maker unset.
SimulatedDevice device(std::string uid, std::optional<std::string> name, std::uint32_t outputs = 2,
                       std::optional<std::string> maker = "Maker") {
    SimulatedDevice d;
    d.uid = std::move(uid);
    d.name = std::move(name);
    d.manufacturer = std::move(maker);
    d.outputChannels = outputs;
    return d;
}

// Reduces devices to their names so that a whole order can be compared as one vector.
std::vector<std::string> names(const std::vector<OutputDevice>& devices) {
    std::vector<std::string> result;
    for (const auto& d : devices) result.push_back(d.name);
    return result;
}

class OutputDeviceManagerTest : public ::testing::Test {
protected:
    VirtualExecutor executor;
    // The executor is declared first because audio is built with it; members are destroyed in
    // reverse order, so audio goes before the executor it uses.
    SimulatedAudioSystem audio{executor};
};

}  // namespace

// Of seven devices four are listed: the input-only microphone and both aggregate UIDs are hidden,
// and the nameless device appears as "Unknown Device" with an empty manufacturer, sorted among the
// rest by that name.
TEST_F(OutputDeviceManagerTest, ListsOutputDevicesSortedByNameIgnoringCaseAndHidesOwnAndInputOnlyDevices) {
    audio.addDevice(device("usb-dac", "usb DAC"));
    auto speakers = audio.addDevice(device("speakers", "Speakers"));
    audio.addDevice(device("airpods", "AirPods"));
    audio.addDevice(device("mic", "Microphone", 0));
    audio.addDevice(device("com.quillmere.tessaphone.agg.42", "Tessaphone Aggregate"));
    audio.addDevice(device("com.tessaphone.old", "Old Aggregate"));
    audio.addDevice(device("mystery", std::nullopt, 2, std::nullopt));
    audio.setDefaultOutputDevice(speakers);

    OutputDeviceManager manager(audio, executor);
    // Building the manager publishes nothing by itself; the list only appears once the executor
    // runs the queued work.
    EXPECT_TRUE(manager.availableDevices().empty()) << "published on the main queue, not before";
    executor.runUntilIdle();

    EXPECT_EQ(names(manager.availableDevices()),
              (std::vector<std::string>{"AirPods", "Speakers", "Unknown Device", "usb DAC"}));
    EXPECT_EQ(manager.defaultDeviceUID(), "speakers");
    for (const auto& d : manager.availableDevices()) {
        EXPECT_EQ(d.isDefault, d.uid == "speakers") << d.name;
        if (d.name == "Unknown Device") {
            EXPECT_EQ(d.manufacturer, "");
        }
    }
}

TEST_F(OutputDeviceManagerTest, NoDefaultOutputLeavesEveryDeviceNonDefaultAndTheUIDEmpty) {
    audio.addDevice(device("speakers", "Speakers"));
    OutputDeviceManager manager(audio, executor);
    executor.runUntilIdle();
    ASSERT_EQ(manager.availableDevices().size(), 1u);
    EXPECT_FALSE(manager.availableDevices()[0].isDefault);
    EXPECT_EQ(manager.defaultDeviceUID(), "");
}

// When the default moves to the headphones, the observer first gets the list change, with the
// headphones already marked default while defaultDeviceUID still reports speakers, and only then
// the UID change.
TEST_F(OutputDeviceManagerTest, DefaultChangePublishesTheListBeforeTheDefaultUID) {
    auto speakers = audio.addDevice(device("speakers", "Speakers"));
    auto headphones = audio.addDevice(device("headphones", "Headphones"));
    audio.setDefaultOutputDevice(speakers);
    OutputDeviceManager manager(audio, executor);
    executor.runUntilIdle();
    auto before = manager.availableDevices();

    std::vector<std::string> seen;
    manager.addObserver([&](OutputDeviceManager::Change change) {
        if (change == OutputDeviceManager::Change::availableDevices) {
            for (const auto& d : manager.availableDevices())
                if (d.isDefault) seen.push_back("list default " + d.uid + ", uid " + manager.defaultDeviceUID());
        } else {
            seen.push_back("uid " + manager.defaultDeviceUID());
        }
    });
    audio.setDefaultOutputDevice(headphones);
    executor.runUntilIdle();

    EXPECT_EQ(seen, (std::vector<std::string>{"list default headphones, uid speakers", "uid headphones"}));
    // The same device before and after becoming the default compares equal.
    auto after = manager.availableDevices();
    ASSERT_EQ(before.size(), after.size());
    EXPECT_EQ(before[0], after[0]);
    EXPECT_NE(before[0].isDefault, after[0].isDefault);
}

TEST_F(OutputDeviceManagerTest, RebuildsWhenADeviceIsAddedOrRemoved) {
    auto speakers = audio.addDevice(device("speakers", "Speakers"));
    OutputDeviceManager manager(audio, executor);
    executor.runUntilIdle();
    auto usb = audio.addDevice(device("usb", "USB Interface"));
    executor.runUntilIdle();
    EXPECT_EQ(names(manager.availableDevices()), (std::vector<std::string>{"Speakers", "USB Interface"}));
    audio.removeDevice(speakers);
    executor.runUntilIdle();
    EXPECT_EQ(names(manager.availableDevices()), (std::vector<std::string>{"USB Interface"}));
    (void)usb;
}

// Only the speakers' UID read is made to fail, so that device is skipped and USB remains. Making
// the device list read itself fail empties the whole list after refresh.
TEST_F(OutputDeviceManagerTest, FailedDeviceListReadsGiveAnEmptyListAndUnreadableUIDsAreSkipped) {
    auto speakers = audio.addDevice(device("speakers", "Speakers"));
    audio.addDevice(device("usb", "USB"));
    audio.failCall(SimulatedCall::deviceUID, -1, speakers);
    OutputDeviceManager manager(audio, executor);
    executor.runUntilIdle();
    EXPECT_EQ(names(manager.availableDevices()), (std::vector<std::string>{"USB"}));

    audio.failCall(SimulatedCall::devices, -1);
    manager.refresh();
    executor.runUntilIdle();
    EXPECT_TRUE(manager.availableDevices().empty());
}

// The manager registers two listeners with the audio system and must remove both in its
// destructor. The refresh queued just before destruction runs afterwards. Nothing is asserted
// after that point, so this part fails only by crashing.
TEST_F(OutputDeviceManagerTest, StopsListeningWhenDestroyedAndQueuedWorkDoesNothingAfterwards) {
    audio.addDevice(device("speakers", "Speakers"));
    auto listenersBefore = audio.listenerCount();
    {
        OutputDeviceManager manager(audio, executor);
        EXPECT_EQ(audio.listenerCount(), listenersBefore + 2);
        manager.refresh();  // queued publish outlives the manager
    }
    EXPECT_EQ(audio.listenerCount(), listenersBefore);
    executor.runUntilIdle();  // must not touch the destroyed manager
    audio.addDevice(device("usb", "USB"));
    executor.runUntilIdle();
}
