// Master volume and mute-all on their own: the devices they write are the default output and the
// outputs the records route to, and mute-all reaches each tapped row as one change.

#include "support/PartTest.h"

#include "control/AppListModel.h"
#include "control/MasterVolume.h"
#include "support/RecordViews.h"

namespace tessaphone::control {
namespace {

using testing::addOutput;
using testing::makeApp;
using testing::RoleChanges;

// Sets up a MasterVolume on its own over the part test's records, engine, audio and executor.
class MasterVolumeTest : public testing::PartTest {
protected:
    // Reads channel 0's volume scalar of the device from the fake audio.
    float volumeOf(platform::AudioObjectID device) { return audio.volumeScalar(device, 0).value; }

    MasterVolume master{records, engine, audio, executor};
};

TEST_F(MasterVolumeTest, MuteAllSilencesTheDefaultAndEveryRoutedOutputAndEachTappedRowChangesOnce) {
    const auto speakers = addOutput(audio, "speakers", {{0, {0.7f, true}}});
    const auto headphones = addOutput(audio, "headphones", {{0, {0.4f, true}}});
    const auto unused = addOutput(audio, "unused", {{0, {0.9f, true}}});
    audio.setDefaultOutputDevice(speakers);
    // App 3 is listed but not tapped, so it has no record.
    listAndMarkTapped({makeApp(1, "A"), makeApp(2, "B"), makeApp(3, "Untapped")}, {1, 2});
    // Routes B to the headphones, making them a routed output that mute-all writes.
    records.change(2, fieldBit(AppField::outputDevice), [](AppMixerRecord& r) { r.outputDeviceUID = "headphones"; });
    // Takes the master volume from the default output, the speakers at 0.7.
    master.readDefaultDevice();
    ASSERT_FLOAT_EQ(master.volume(), 0.7f);

    RoleChanges mutes(records.applications(), {AppListModel::isMutedRole});
    RoleChanges volumes(records.applications(), {AppListModel::volumeRole});
    master.toggleMuteAll();
    EXPECT_TRUE(master.isMuted());
    EXPECT_FLOAT_EQ(volumeOf(speakers), 0.0f);
    EXPECT_FLOAT_EQ(volumeOf(headphones), 0.0f);
    EXPECT_FLOAT_EQ(volumeOf(unused), 0.9f) << "no application plays there";
    EXPECT_TRUE(records.record(1)->muted);
    EXPECT_TRUE(records.record(2)->muted);
    EXPECT_EQ(records.record(3), nullptr);
    // Each tapped application is muted in the engine exactly once, in order.
    EXPECT_EQ(engine.calls(), (std::vector<std::string>{"setMuted 1 true", "setMuted 2 true"}));
    // Counted by RoleChanges on the muted role: one change per tapped row.
    EXPECT_EQ(mutes.count, 2) << "one change for each tapped row";
    EXPECT_EQ(volumes.count, 0) << "an application's own volume stays";

    // Unmuting writes the master volume to the default and to each routed output.
    master.toggleMuteAll();
    EXPECT_FALSE(master.isMuted());
    EXPECT_FLOAT_EQ(master.volume(), 0.7f);
    EXPECT_FLOAT_EQ(volumeOf(speakers), 0.7f);
    EXPECT_FLOAT_EQ(volumeOf(headphones), 0.7f) << "the master volume, not the device's own from before";
    EXPECT_FALSE(records.record(1)->muted);
    EXPECT_FALSE(records.record(2)->muted);
}

}  // namespace
}  // namespace tessaphone::control
