// Master volume and mute-all: what reaches the output devices, the mute-all round trip with
// preMuteVolume, and the drag writes that never land after the final value.

#include "support/MixerTestFixture.h"
#include "support/RecordViews.h"

#include <cmath>
#include <limits>

namespace tessaphone::control {
namespace {

using testing::pidsWhere;
using testing::valuesOf;

using platform::SimulatedCall;
using platform::SimulatedVolume;
using testing::makeApp;

// The fixture adds two readers of the simulated audio system: the value an element holds, and how
// many volume writes one device has received. Together they let each test check both what landed
// and how often it was written.
class MixerMasterVolumeTest : public testing::MixerTest {
protected:
    // Element 0 is the main element. The channel tests pass 1 and 2 to read single channels.
    float volumeOf(platform::AudioObjectID device, platform::AudioObjectPropertyElement element = 0) {
        return audio.volumeScalar(device, element).value;
    }
    // Counts every setVolumeScalar record for the device since the log was last cleared, so tests
    // clear the call log before the action they want to count.
    std::size_t writesTo(platform::AudioObjectID device) {
        std::size_t count = 0;
        for (const auto& record : audio.callLog())
            if (record.call == SimulatedCall::setVolumeScalar && record.object == device) ++count;
        return count;
    }
    // Taps the given apps and routes each pid to the UID given.
    void tapAndRoute(const std::vector<std::pair<platform::ProcessID, std::string>>& routes) {
        std::vector<engine::AudioApp> apps;
        std::vector<platform::ProcessID> pids;
        for (const auto& [pid, uid] : routes) {
            apps.push_back(makeApp(pid, "App" + std::to_string(pid)));
            pids.push_back(pid);
        }
        // Every app is listed and every pid is tapped before any routing, because only tapped pids
        // are routed. An empty UID skips routeApp, so that pid stays on the default output.
        listAndTap(apps, pids);
        for (const auto& [pid, uid] : routes)
            if (!uid.empty()) model->routeApp(pid, QString::fromStdString(uid));
    }
};

// The cases run in order on one model. NaN and infinity both expect 0.0 only because the case
// before them, -0.3, stored 0.0 and a non-finite value leaves it as it is. Infinity is not clamped
// to 1.0 like 2.0 is.
TEST_F(MixerMasterVolumeTest, ValuesAreClampedToFullScaleAndNonFiniteOnesIgnored) {
    auto speakers = addOutput("speakers");
    audio.setDefaultOutputDevice(speakers);
    auto& m = make();

    struct Case {
        const char* name;
        float value;
        float stored;
    };
    const Case cases[] = {
        {"inside the range", 0.5f, 0.5f},
        {"above full scale (the shortcut passes up to 2)", 2.0f, 1.0f},
        {"below zero", -0.3f, 0.0f},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {"infinite", std::numeric_limits<float>::infinity(), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m.setMasterVolume(c.value);
        EXPECT_FLOAT_EQ(m.masterVolume(), c.stored);
        EXPECT_FLOAT_EQ(volumeOf(speakers), c.stored);
    }
    // The UI setter clamps the model value, here 1.7 to 1.0, but the device keeps the 0.0 of the
    // last case.
    m.setMasterVolumeUI(1.7f);
    EXPECT_FLOAT_EQ(m.masterVolume(), 1.0f);
    EXPECT_FLOAT_EQ(volumeOf(speakers), 0.0f) << "the model half writes no device";
    audio.clearCallLog();
    // Clearing the log first means any write made by this NaN call would show in the count.
    m.applyMasterVolumeToDevices(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(writesTo(speakers), 0u);
}

// The boundary is 0.01. Mute-all survives 0.0 and 0.01 but ends at 0.011 and at 0.8.
TEST_F(MixerMasterVolumeTest, RaisingAboveOneHundredthEndsMuteAllState) {
    auto& m = make();
    struct Case {
        float value;
        bool stillMuted;
    };
    for (const auto& c : {Case{0.0f, true}, Case{0.01f, true}, Case{0.011f, false}, Case{0.8f, false}}) {
        SCOPED_TRACE(c.value);
        // A case that ended mute-all leaves the model unmuted, so each case mutes again before it
        // sets the volume.
        if (!m.isMasterMuted()) m.toggleMuteAll();
        ASSERT_TRUE(m.isMasterMuted());
        m.setMasterVolume(c.value);
        EXPECT_EQ(m.isMasterMuted(), c.stillMuted);
    }
}

// preMuteVolume keeps the volume only when it is above 0.01. At 0.01 or 0.0 it is 1.0, so unmuting
// from near silence restores full scale rather than that near-silent value.
TEST_F(MixerMasterVolumeTest, MuteAllRemembersTheVolumeAndRestoresVolumeAndEveryTap) {
    auto speakers = addOutput("speakers");
    audio.setDefaultOutputDevice(speakers);
    struct Case {
        float before;
        float preMute;
    };
    for (const auto& c : {Case{0.6f, 0.6f}, Case{0.01f, 1.0f}, Case{0.0f, 1.0f}}) {
        SCOPED_TRACE(c.before);
        // Each case gets fresh fakes and a fresh model, so tap calls and store saves from one case
        // do not count in the next.
        resetFakes();
        auto& m = make();
        listAndTap({makeApp(1, "A"), makeApp(2, "B"), makeApp(3, "Untapped")}, {1, 2});
        // App 2, muted on its own, is unmuted by the second press as well, so mute-all does not
        // keep earlier per-app mutes. Untapped app 3 gets no setMuted call either way.
        m.toggleMute(2);  // muted on its own before mute-all
        m.setMasterVolume(c.before);
        taps->clearCalls();
        const auto savesBefore = store->saves.size();

        m.toggleMuteAll();
        EXPECT_TRUE(m.isMasterMuted());
        EXPECT_FLOAT_EQ(m.preMuteVolume(), c.preMute);
        EXPECT_FLOAT_EQ(m.masterVolume(), 0.0f);
        EXPECT_FLOAT_EQ(volumeOf(speakers), 0.0f);
        EXPECT_EQ(pidsWhere(m, &AppMixerRecord::muted), (MixerViewModel::PIDSet{1, 2}));
        EXPECT_EQ(taps->calls, (std::vector<std::string>{"setMuted 1 true", "setMuted 2 true"}));

        taps->clearCalls();
        m.toggleMuteAll();
        EXPECT_FALSE(m.isMasterMuted());
        EXPECT_FLOAT_EQ(m.masterVolume(), c.preMute);
        EXPECT_FLOAT_EQ(volumeOf(speakers), c.preMute);
        EXPECT_TRUE(pidsWhere(m, &AppMixerRecord::muted).empty()) << "also the one muted before mute-all";
        EXPECT_EQ(taps->calls, (std::vector<std::string>{"setMuted 1 false", "setMuted 2 false"}));
        EXPECT_EQ(store->saves.size(), savesBefore) << "mute-all saves nothing";
    }
}

// Two hotkey steps take the volume from 0.0 to 0.10, which is above 0.01, so mute-all ends while
// tap 1 stays muted. The next press remembers 0.10, not the 0.7 from before the first press.
TEST_F(MixerMasterVolumeTest, VolumeRaisedDuringMuteAllLeavesTapsMutedAndTheNextPressStartsAnew) {
    auto& m = make();
    listAndTap({makeApp(1, "A")}, {1});
    m.setMasterVolume(0.7f);
    m.toggleMuteAll();
    m.hotkeyVolumeUp();  // 0.05
    m.hotkeyVolumeUp();  // 0.10
    EXPECT_FALSE(m.isMasterMuted());
    EXPECT_TRUE(m.isMuted(1));
    m.toggleMuteAll();
    EXPECT_TRUE(m.isMasterMuted());
    EXPECT_NEAR(m.preMuteVolume(), 0.1f, 1e-6);
}

TEST_F(MixerMasterVolumeTest, EachDeviceIsWrittenOnceAndVanishedDevicesAreSkipped) {
    auto speakers = addOutput("speakers");
    auto headphones = addOutput("headphones");
    auto hdmi = addOutput("hdmi");
    audio.setDefaultOutputDevice(speakers);
    auto& m = make();
    // Speakers is the default output and the route of pids 1 and 2. Pid 5, with an empty UID, also
    // plays there.
    tapAndRoute({{1, "speakers"}, {2, "speakers"}, {3, "headphones"}, {4, "hdmi"}, {5, ""}});
    audio.removeDevice(hdmi);  // routed to a device that has gone since
    // The removal is processed before the log is cleared, so the controller knows hdmi is gone
    // when it writes.
    executor.runUntilIdle();
    audio.clearCallLog();

    m.setMasterVolume(0.3f);
    EXPECT_EQ(writesTo(speakers), 1u) << "default output and two routes: one write";
    EXPECT_EQ(writesTo(headphones), 1u);
    EXPECT_FLOAT_EQ(volumeOf(headphones), 0.3f);
    // Four pids (1 to 4) still hold a UID, including the one routed to the vanished hdmi device.
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::outputDeviceUID).size(), 4u) << "writing changes no controller state";
}

// The main element is written when it is settable. Otherwise channels 1 and 2 are written, each
// only if settable. Channel 3 stays untouched even when it is the only settable element.
TEST_F(MixerMasterVolumeTest, MainElementWhenSettableElseTheFirstTwoChannels) {
    struct Case {
        const char* name;
        testing::VolumeElements volumes;
        std::map<platform::AudioObjectPropertyElement, float> after;
    };
    const Case cases[] = {
        {"settable main element only",
         {{0, {1.0f, true}}, {1, {1.0f, true}}, {2, {1.0f, true}}},
         {{0, 0.4f}, {1, 1.0f}, {2, 1.0f}}},
        {"main element fixed: channels",
         {{0, {1.0f, false}}, {1, {1.0f, true}}, {2, {1.0f, true}}},
         {{0, 1.0f}, {1, 0.4f}, {2, 0.4f}}},
        {"only channel two settable", {{1, {1.0f, false}}, {2, {1.0f, true}}}, {{1, 1.0f}, {2, 0.4f}}},
        {"channel three is never written", {{3, {1.0f, true}}}, {{3, 1.0f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case adds another device to the same simulated system, so each gets its own UID.
        auto device = addOutput(std::string("dev-") + c.name, c.volumes);
        audio.setDefaultOutputDevice(device);
        auto& m = make();
        m.setMasterVolume(0.4f);
        for (const auto& [element, value] : c.after) EXPECT_FLOAT_EQ(volumeOf(device, element), value) << element;
    }
}

// No output device is added, so the model takes the value with zero device writes.
TEST_F(MixerMasterVolumeTest, NoDeviceToWriteStillSetsTheModel) {
    auto& m = make();
    m.setMasterVolume(0.25f);
    EXPECT_FLOAT_EQ(m.masterVolume(), 0.25f);
    EXPECT_EQ(audio.callCount(SimulatedCall::setVolumeScalar), 0u);
}

// Three queued values give one write of the newest, 0.4. The model keeps its starting 1.0.
TEST_F(MixerMasterVolumeTest, DragWritesKeepOnlyTheNewestValue) {
    auto speakers = addOutput("speakers");
    audio.setDefaultOutputDevice(speakers);
    auto& m = make();
    audio.clearCallLog();
    m.queueMasterVolumeWrite(0.2f);
    m.queueMasterVolumeWrite(0.3f);
    m.queueMasterVolumeWrite(0.4f);
    // The queue has not run yet, so the device has not been written.
    EXPECT_EQ(writesTo(speakers), 0u) << "the writes run on their own queue";
    executor.runUntilIdle();
    EXPECT_EQ(writesTo(speakers), 1u);
    EXPECT_FLOAT_EQ(volumeOf(speakers), 0.4f);
    EXPECT_FLOAT_EQ(m.masterVolume(), 1.0f) << "a drag write changes no controller state";
}

// setMasterVolume writes on its own path. The 0.9 still waiting on the drag queue must be dropped,
// not written over 0.35 when the queue runs.
TEST_F(MixerMasterVolumeTest, AQueuedDragWriteNeverLandsAfterTheFinalValue) {
    auto speakers = addOutput("speakers");
    audio.setDefaultOutputDevice(speakers);
    auto& m = make();
    m.queueMasterVolumeWrite(0.9f);
    m.setMasterVolume(0.35f);  // the drag ends before the queue got to its write
    executor.runUntilIdle();
    EXPECT_FLOAT_EQ(volumeOf(speakers), 0.35f);

    // After the final value, a new queued write lands again.
    m.queueMasterVolumeWrite(0.6f);  // a new drag after that works again
    executor.runUntilIdle();
    EXPECT_FLOAT_EQ(volumeOf(speakers), 0.6f);
}

// The target devices are fixed when the write is queued. Headphones receives 0.5 although pid 1
// was moved back to the default output before the queue ran. Speakers receives it as the default
// output.
TEST_F(MixerMasterVolumeTest, DragWritesUseTheRoutesAsTheyWereWhenQueued) {
    auto speakers = addOutput("speakers");
    auto headphones = addOutput("headphones");
    audio.setDefaultOutputDevice(speakers);
    auto& m = make();
    tapAndRoute({{1, "headphones"}});
    m.queueMasterVolumeWrite(0.5f);
    m.routeApp(1, QString());  // the route changes before the queue runs
    executor.runUntilIdle();
    EXPECT_FLOAT_EQ(volumeOf(headphones), 0.5f);
    EXPECT_FLOAT_EQ(volumeOf(speakers), 0.5f);
}

}  // namespace
}  // namespace tessaphone::control
