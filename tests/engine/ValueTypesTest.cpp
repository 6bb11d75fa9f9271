#include <gtest/gtest.h>

#include <unordered_set>

#include "engine/AudioApp.h"
#include "engine/AudioDiscovering.h"
#include "engine/AudioTapping.h"
#include "engine/OutputDevice.h"
#include "engine/OutputDeviceManaging.h"

using namespace tessaphone::engine;

TEST(AudioApp, IdentityIsTheProcessIdAlone) {
    AudioApp silent{7, 4242, "Firefox", "firefox", false, "firefox"};
    AudioApp playing{9, 4242, "Firefox Nightly", std::nullopt, true, std::nullopt};
    AudioApp other{7, 4243, "Firefox", "firefox", false, "firefox"};

    EXPECT_EQ(silent.id(), 4242);
    EXPECT_EQ(silent, playing);  // same pid: equal whatever the other fields say
    EXPECT_NE(silent, other);    // same everything else, different pid: different records

    std::unordered_set<AudioApp> apps{silent, other};
    EXPECT_FALSE(apps.insert(playing).second);
    EXPECT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps.count(AudioApp{0, 4243, "", std::nullopt, false, std::nullopt}), 1u);
}

TEST(OutputDevice, IdentityIsTheUidAlone) {
    OutputDevice before{31, "alsa_output.usb-dac", "USB DAC", "Acme", false};
    OutputDevice after{57, "alsa_output.usb-dac", "USB DAC (renamed)", "", true};
    OutputDevice otherDevice{31, "bluez_output.headset", "USB DAC", "Acme", false};

    EXPECT_EQ(before, after);  // the same device before and after it became the default
    EXPECT_NE(before, otherDevice);

    std::unordered_set<OutputDevice> devices{before};
    EXPECT_FALSE(devices.insert(after).second);
    EXPECT_TRUE(devices.insert(otherDevice).second);
}

// The interfaces must stay implementable by the fakes that controller tests use.
static_assert(std::is_abstract_v<AudioTapping>);
static_assert(std::is_abstract_v<AudioDiscovering>);
static_assert(std::is_abstract_v<OutputDeviceManaging>);
static_assert(std::has_virtual_destructor_v<AudioTapping>);
static_assert(
    std::is_same_v<decltype(std::declval<AudioDiscovering&>().discoverAudioApps()), std::optional<std::vector<AudioApp>>>);
