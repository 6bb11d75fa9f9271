// A solo lives as long as its application: a soloed application that quits ends its solo, and one
// that restarts takes its solo to the new process.

#include "support/MixerTestFixture.h"
#include "support/RecordViews.h"

namespace tessaphone::control {
namespace {

using testing::pidsWhere;

using testing::makeApp;
using testing::MixerTest;

// Shared by every test here; a restart is modelled by a new PID that carries the same settings
// key, as org.player does under 17 below.
const auto player = makeApp(7, "Player", std::string("org.player"));
const auto radio = makeApp(8, "Radio", std::string("org.radio"));
const auto podcasts = makeApp(9, "Podcasts", std::string("org.podcasts"));

class SoloLifetimeTest : public MixerTest {
protected:
    // Three tapped applications; Podcasts muted by the user, then Player soloed.
    MixerViewModel& soloPlayer() {
        auto& m = make();
        // Lists the three applications and taps each of them, so every one holds a record the solo
        // can mute.
        listAndTap({player, radio, podcasts}, {7, 8, 9});
        m.toggleMute(9);
        // Podcasts is muted before the solo, so the solo itself mutes only Radio; the check below
        // sees both, {8, 9}, held as muted.
        m.toggleSolo(7);
        EXPECT_EQ(pidsWhere(m, &AppMixerRecord::muted), (MixerViewModel::PIDSet{8, 9}));
        // Cleared so each test sees only the engine calls that its own step makes.
        taps->clearCalls();
        return m;
    }
};

TEST_F(SoloLifetimeTest, ASoloedApplicationThatQuitsEndsItsSoloAndTheOthersAreHeardAgain) {
    auto& m = soloPlayer();

    // Player's PID 7 is missing from this refresh, which the controller takes as Player quitting.
    refreshWith({radio, podcasts});

    EXPECT_TRUE(pidsWhere(m, &AppMixerRecord::soloed).empty());
    EXPECT_EQ(pidsWhere(m, &AppMixerRecord::muted), (MixerViewModel::PIDSet{9})) << "the mute from before the solo stays";
    // Only Radio is unmuted, because Podcasts' mute was set by the user and outlives the solo.
    EXPECT_EQ(taps->callsNamed("setMuted"), (std::vector<std::string>{"setMuted 8 false"}));
    EXPECT_TRUE(newSoloStartsAfresh(8));
}

TEST_F(SoloLifetimeTest, ARestartedSoloedApplicationKeepsItsSoloInTheNewProcess) {
    auto& m = soloPlayer();
    const auto restarted = makeApp(17, "Player", std::string("org.player"));

    // PID 17 brings the key org.player, so it is taken as Player restarted and its solo moves
    // there.
    refreshWith({restarted, radio, podcasts});

    ASSERT_TRUE(m.isTapped(17));
    EXPECT_EQ(pidsWhere(m, &AppMixerRecord::soloed), (MixerViewModel::PIDSet{17}));
    EXPECT_EQ(pidsWhere(m, &AppMixerRecord::muted), (MixerViewModel::PIDSet{8, 9}));
    EXPECT_TRUE(taps->callsNamed("setMuted").empty()) << "nothing the user hears changes";

    // Ending the solo in the new process brings back the state from before it.
    m.toggleSolo(17);
    EXPECT_TRUE(pidsWhere(m, &AppMixerRecord::soloed).empty());
    EXPECT_EQ(pidsWhere(m, &AppMixerRecord::muted), (MixerViewModel::PIDSet{9}));
    // The result matches a quit: Radio alone is unmuted, and Podcasts keeps the user's mute.
    EXPECT_EQ(taps->callsNamed("setMuted"), (std::vector<std::string>{"setMuted 8 false"}));
}

TEST_F(SoloLifetimeTest, ARestartWhoseNewTapFailsEndsTheSolo) {
    auto& m = soloPlayer();
    const auto restarted = makeApp(17, "Player", std::string("org.player"));
    // Tap creation for 17 is made to fail, so the solo has no process to move to.
    taps->failCreate.insert(17);

    refreshWith({restarted, radio, podcasts});

    EXPECT_FALSE(m.isTapped(17));
    EXPECT_TRUE(pidsWhere(m, &AppMixerRecord::soloed).empty());
    EXPECT_EQ(pidsWhere(m, &AppMixerRecord::muted), (MixerViewModel::PIDSet{9}));
}

TEST_F(SoloLifetimeTest, AnotherApplicationsQuitLeavesTheSoloAlone) {
    auto& m = soloPlayer();

    // Radio quits; it was muted only by the solo, so no setMuted call is expected.
    refreshWith({player, podcasts});

    EXPECT_EQ(pidsWhere(m, &AppMixerRecord::soloed), (MixerViewModel::PIDSet{7}));
    EXPECT_EQ(pidsWhere(m, &AppMixerRecord::muted), (MixerViewModel::PIDSet{9}));
    EXPECT_TRUE(taps->callsNamed("setMuted").empty());
}

}  // namespace
}  // namespace tessaphone::control
