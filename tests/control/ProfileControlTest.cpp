// Profiles on their own, over the parts they apply through: a saved profile brings the mixer back
// as it was, and the profiles live in the store the part is given.

#include "support/PartTest.h"

#include "control/AppControls.h"
#include "control/MasterVolume.h"
#include "control/ProfileControl.h"
#include "control/RecordingControl.h"
#include "settings/InMemoryKeyValueStore.h"
#include "settings/KeyValueStore.h"
#include "support/FakeSettingsStore.h"

#include <memory>

namespace tessaphone::control {
namespace {

using testing::addOutput;
using testing::makeApp;

// Each test starts with a "speakers" output, made the default, and two apps with pids 1 and 2,
// listed and marked tapped, so the volume, EQ, routing and mute calls below have records to
// change.
class ProfileControlTest : public testing::PartTest {
protected:
    ProfileControlTest() {
        speakers = addOutput(audio, "speakers", {{0, {1.0f, true}}});
        audio.setDefaultOutputDevice(speakers);
        listAndMarkTapped({makeApp(1, "Alpha"), makeApp(2, "Beta")}, {1, 2});
    }

    // Builds a new ProfileControl over the fixture's records, engine, clock and three parts,
    // reading and writing profiles in the store passed in. Two controls built on the same store
    // see the same profiles.
    std::unique_ptr<ProfileControl> makeProfiles(std::shared_ptr<settings::KeyValueStore> store) {
        return std::make_unique<ProfileControl>(records, engine, ProfileControl::Parts{controls, master, recording}, clock,
                                                std::move(store));
    }

    platform::AudioObjectID speakers = 0;
    testing::FakeSettingsStore settings;
    AppControls controls{records, engine, settings};
    MasterVolume master{records, engine, audio, executor};
    RecordingControl recording{records, engine, executor};
    // The profiles' own store, kept apart from `settings`, whose save count the first test uses to
    // show that applying a profile writes no per-app settings.
    std::shared_ptr<settings::InMemoryKeyValueStore> defaults = std::make_shared<settings::InMemoryKeyValueStore>();
};

TEST_F(ProfileControlTest, ASavedProfileAppliedLaterBringsBackTheMixerAndSavesNoApplicationSettings) {
    auto profiles = makeProfiles(defaults);
    controls.setVolume(1, 0.3f);
    controls.setEQ(1, 2, 6.0f);
    controls.routeApp(2, std::string("speakers"));
    master.setVolume(0.5f);
    recording.setFormat(engine::RecordingFormat::m4a);
    profiles->saveCurrent("Evening", "moon");
    ASSERT_EQ(profiles->profiles().size(), 1u);
    const AudioProfile evening = profiles->profiles().front();

    // Every value set before the save is changed here and the active profile is cleared, so each
    // expectation after apply can hold only if apply restored it.
    controls.setVolume(1, 0.9f);
    controls.resetEQ(1);
    controls.toggleMute(2);
    controls.routeApp(2, std::nullopt);
    master.toggleMuteAll();
    recording.setFormat(engine::RecordingFormat::wav);
    profiles->setActiveProfileID(std::nullopt);
    const auto savesBefore = settings.saves.size();

    // Applying goes through the parts, so the change reaches the records, the master volume on the
    // speakers' channel 0 and the recording format.
    profiles->apply(evening);
    EXPECT_FLOAT_EQ(records.record(1)->volumeOrUnity(), 0.3f);
    ASSERT_TRUE(records.record(1)->eq);
    EXPECT_FLOAT_EQ(records.record(1)->eq->gains.at(2), 6.0f);
    EXPECT_FALSE(records.record(2)->muted);
    EXPECT_EQ(records.record(2)->outputDeviceUID, std::optional<std::string>("speakers"));
    EXPECT_FALSE(master.isMuted());
    EXPECT_FLOAT_EQ(master.volume(), 0.5f);
    EXPECT_FLOAT_EQ(audio.volumeScalar(speakers, 0).value, 0.5f);
    EXPECT_EQ(recording.format(), engine::RecordingFormat::m4a);
    // Applying a profile also makes it the active one again.
    EXPECT_EQ(profiles->activeProfileID(), std::optional<QUuid>(evening.id));
    EXPECT_EQ(settings.saves.size(), savesBefore);
}

TEST_F(ProfileControlTest, ProfilesAreKeptInTheStoreGivenAndNowhereElse) {
    {
        auto profiles = makeProfiles(defaults);
        profiles->saveCurrent("Night", "moon");
    }
    auto again = makeProfiles(defaults);
    ASSERT_EQ(again->profiles().size(), 1u);
    EXPECT_EQ(again->profiles().front().name, "Night");
    // A new empty store yields no profiles, so nothing was kept outside the store that was given.
    EXPECT_TRUE(makeProfiles(std::make_shared<settings::InMemoryKeyValueStore>())->profiles().empty());
}

}  // namespace
}  // namespace tessaphone::control
