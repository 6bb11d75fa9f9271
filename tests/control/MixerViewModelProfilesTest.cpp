// Profiles on the controller: the snapshot and its filters, the stored list's operations, and
// applying a profile to the tapped applications, the master controls and a running solo.

#include "support/MixerTestFixture.h"

#include "control/ProfileStore.h"
#include "support/RecordViews.h"

#include <algorithm>

namespace tessaphone::control {
namespace {

using testing::pidsWhere;
using testing::valuesOf;

using testing::makeApp;
using testing::MixerTest;

// As the comments show, an app's profile key is its bundle identifier when it has one, and its
// name otherwise.
constexpr platform::ProcessID kMusic = 10;  // key "org.music"
constexpr platform::ProcessID kGame = 11;   // no bundle: key "Game"
constexpr platform::ProcessID kChat = 12;   // key "org.chat", listed but not tapped

// The fixture builds a controller over two devices with distinct volumes, two tapped apps and one
// listed app. It also offers helpers that make profiles and read back snapshots.
class MixerProfilesTest : public MixerTest {
protected:
    // The controller with Music and Game tapped and Chat listed, over the profiles an earlier run
    // stored.
    MixerViewModel& makeWithApps(const std::vector<AudioProfile>& stored = {}) {
        // The profiles are written to the same defaults before make(), so the controller starts
        // with them and applyProfile can find their ids without loadProfiles.
        for (const auto& profile : stored) ProfileStore(defaults).save(profile);
        // The devices start at 0.6 and 0.9 so a test can tell which one a profile wrote.
        speakers = audio.addDevice(device("speakers", 0.6f));
        headphones = audio.addDevice(device("headphones", 0.9f));
        audio.setDefaultOutputDevice(speakers);
        auto& m = make();
        listAndTap({makeApp(kMusic, "Music", "org.music"), makeApp(kGame, "Game"), makeApp(kChat, "Chat", "org.chat")},
                   {kMusic, kGame});
        // Setup calls and saves are dropped, so each test sees only what its own actions caused.
        taps->clearCalls();
        store->saves.clear();
        return m;
    }
    static platform::SimulatedDevice device(const std::string& uid, float volume) {
        platform::SimulatedDevice d;
        d.uid = uid;
        d.name = uid;
        d.volumes = {{0, {volume, true}}};
        return d;
    }
    float deviceVolume(platform::AudioObjectID id) { return audio.volumeScalar(id, 0).value; }
    // Every call gets a fresh uuid, so two profiles built here never share an id. The default
    // globals are full volume and unmuted.
    static AudioProfile profileWith(std::map<std::string, AppSettings> apps, GlobalSettings global = {1.0f, false}) {
        return AudioProfile{QUuid::createUuid(), "P", "gear", 0, std::move(apps), global};
    }
    // Settings as a tapped application without changes has them.
    static AppSettings plain() {
        // These are the values a tapped app's snapshot holds when nothing was changed. The
        // snapshot test compares Game's entry to them as a whole.
        return AppSettings{1.0f, false, std::nullopt, true, std::nullopt, 0.0f, std::nullopt, false, false, 1.0f, 0.0f};
    }
    // Saving appends to the list, so the newest snapshot is the last element.
    const AudioProfile& saved(MixerViewModel& m) {
        m.saveCurrentAsProfile("Snapshot", "mic");
        return m.audioProfiles().back();
    }

    platform::AudioObjectID speakers = 0;
    platform::AudioObjectID headphones = 0;
    platform::ScopedLogCapture logs;
};

// Twelve icon and label pairs, checked in order, so reordering or adding one fails this test.
TEST_F(MixerProfilesTest, TheTwelveIconsInTheirOrder) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"slider.horizontal.3", "Mixer"},
        {"gamecontroller", "Gaming"},
        {"headphones", "Headphones"},
        {"laptopcomputer", "Laptop"},
        {"music.note", "Music"},
        {"mic", "Microphone"},
        {"person.2", "Meeting"},
        {"moon", "Night"},
        {"sun.max", "Day"},
        {"speaker.wave.3", "Speakers"},
        {"film", "Media"},
        {"gear", "Custom"},
    };
    EXPECT_EQ(MixerViewModel::profileIcons(), expected);
}

// The empty name is kept as given. The new profile goes after the stored one, becomes the active
// profile, and the whole list is written back.
TEST_F(MixerProfilesTest, SavingWithNothingTappedKeepsOnlyTheGlobalValuesAndMakesItActive) {
    audio.setDefaultOutputDevice(audio.addDevice(device("speakers", 0.6f)));
    auto& m = make();
    ProfileStore(defaults).save(AudioProfile{QUuid::createUuid(), "Earlier", "moon", 5, {}, {}});
    m.loadProfiles();
    m.setMasterVolume(0.4f);
    m.setRecordingFormat(engine::RecordingFormat::m4a);
    m.setRecordingMode(engine::RecordingMode::both);
    // The clock moves on, so createdAt must be the wall time at saving, not at construction.
    executor.advance(60);

    m.saveCurrentAsProfile("", "gear");

    ASSERT_EQ(m.audioProfiles().size(), 2u);
    const AudioProfile& profile = m.audioProfiles()[1];
    EXPECT_EQ(m.audioProfiles()[0].name, "Earlier");
    EXPECT_EQ(profile.name, "");
    EXPECT_EQ(profile.icon, "gear");
    EXPECT_TRUE(profile.appSettings.empty());
    EXPECT_EQ(profile.globalSettings,
              (GlobalSettings{0.4f, false, engine::RecordingFormat::m4a, engine::RecordingMode::both}));
    EXPECT_DOUBLE_EQ(profile.createdAt, secondsSinceReferenceDate(clock.wallNow()));
    EXPECT_EQ(m.activeProfileID(), profile.id);
    EXPECT_EQ(ProfileStore(defaults).loadAll(), m.audioProfiles()) << "the new list is stored";
}

// Only tapped apps appear: Music under its bundle key and Game under its name. Untapped Chat is
// left out.
TEST_F(MixerProfilesTest, SnapshotTakesEveryTappedApplicationUnderItsKeyWithDefaultsForUntouchedValues) {
    auto& m = makeWithApps();
    m.setVolume(kMusic, 0.5f);
    m.toggleMute(kMusic);
    m.routeApp(kMusic, "headphones");
    m.setBalance(kMusic, -0.3f);
    m.setLimiterEnabled(kMusic, true);
    m.setNormalizationEnabled(kMusic, true);
    m.setStereoWidth(kMusic, 1.4f);
    m.setCrossfeed(kMusic, 0.2f);

    const AudioProfile& profile = saved(m);

    ASSERT_EQ(profile.appSettings.size(), 2u) << "the untapped application is left out";
    AppSettings music = plain();
    music.volume = 0.5f;
    music.isMuted = true;
    music.outputDeviceUID = "headphones";
    music.balance = -0.3f;
    music.limiterEnabled = true;
    music.normalizationEnabled = true;
    music.stereoWidth = 1.4f;
    music.crossfeedAmount = 0.2f;
    EXPECT_EQ(profile.appSettings.at("org.music"), music);
    EXPECT_EQ(profile.appSettings.at("Game"), plain());
}

// An equaliser is kept once any band reaches a magnitude of 0.05 dB. A compressor is kept once a
// ratio reaches 1.05. The first case, with largest values 0.04 dB and 1.04, keeps neither; the
// second, exactly -0.05 dB and 1.05, keeps both.
TEST_F(MixerProfilesTest, SnapshotKeepsOnlyEqualisersThatAreSetAndCompressorsThatAreOn) {
    auto compressorWithRatio = [](float ratio) {
        // Every band ratio is 1.0 except band 1, so that one ratio alone decides whether the
        // compressor counts as on.
        dsp::CompressorPreset preset = dsp::CompressorPreset::off();
        for (auto& band : preset.bands) band.ratio = 1.0f;
        preset.bands[1].ratio = ratio;
        return preset;
    };
    struct Case {
        const char* name;
        std::vector<float> gains;
        float ratio;
        bool eqKept;
        bool compressorKept;
    };
    const Case cases[] = {
        {"largest gain 0.04 dB, ratio 1.04", {0.04f, -0.04f, 0.01f}, 1.04f, false, false},
        {"one band at -0.05 dB, ratio exactly 1.05", {0, 0, 0, -0.05f}, 1.05f, true, true},
        {"loud equaliser, ratio 4", {6, 0, 0, 0, 0, 0, 0, 0, 0, -3}, 4.0f, true, true},
    };
    auto& m = makeWithApps();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same app is reused across cases, and each save adds a profile; saved() reads the
        // newest, so earlier cases do not interfere.
        m.setEQSettingsEntry(kMusic, dsp::EQPreset(c.gains));
        m.setCompressor(kMusic, compressorToVariant(compressorWithRatio(c.ratio)));
        const AppSettings& music = saved(m).appSettings.at("org.music");
        EXPECT_EQ(music.eqPreset.has_value(), c.eqKept);
        if (c.eqKept) {
            EXPECT_EQ(*music.eqPreset, dsp::EQPreset(c.gains));
        }
        EXPECT_EQ(music.compressorPreset.has_value(), c.compressorKept);
        if (c.compressorKept) {
            EXPECT_EQ(*music.compressorPreset, compressorWithRatio(c.ratio));
        }
    }
}

TEST_F(MixerProfilesTest, UpdateKeepsPlaceNameIconAndDateAndTakesAFreshSnapshot) {
    auto& m = makeWithApps();
    m.saveCurrentAsProfile("First", "moon");
    const AudioProfile first = m.audioProfiles()[0];
    m.saveCurrentAsProfile("Second", "film");
    const QUuid second = m.audioProfiles()[1].id;
    m.setVolume(kGame, 0.25f);
    m.setMasterVolume(0.3f);
    // The clock moves before the update, so a createdAt rewritten by updateProfile would differ
    // from the original.
    executor.advance(100);

    // The update keeps the profile's id, position, name, icon and date, but replaces its snapshot
    // with the current app and master values.
    m.updateProfile(first.id);

    ASSERT_EQ(m.audioProfiles().size(), 2u);
    const AudioProfile& updated = m.audioProfiles()[0];
    EXPECT_EQ(updated.id, first.id);
    EXPECT_EQ(updated.name, "First");
    EXPECT_EQ(updated.icon, "moon");
    EXPECT_EQ(updated.createdAt, first.createdAt);
    EXPECT_FLOAT_EQ(updated.appSettings.at("Game").volume, 0.25f);
    EXPECT_FLOAT_EQ(updated.globalSettings.masterVolume, 0.3f);
    EXPECT_EQ(m.audioProfiles()[1].id, second);
    EXPECT_EQ(m.activeProfileID(), second) << "updating does not change the active profile";
    EXPECT_EQ(ProfileStore(defaults).loadAll(), m.audioProfiles());

    const auto before = m.audioProfiles();
    // An unknown id leaves the list exactly as it was.
    m.updateProfile(QUuid::createUuid());
    EXPECT_EQ(m.audioProfiles(), before);
}

TEST_F(MixerProfilesTest, RenameTakesAnyNameInPlaceAndIgnoresUnknownIds) {
    auto& m = makeWithApps();
    m.saveCurrentAsProfile("One", "moon");
    m.saveCurrentAsProfile("Two", "film");
    const QUuid one = m.audioProfiles()[0].id;
    const QUuid two = m.audioProfiles()[1].id;

    // A duplicate of another profile's name, an empty name and non-ASCII text are all accepted in
    // place. The stored copy follows.
    for (const std::string name : {"Two", "", "Late night 🎧"}) {
        m.renameProfile(one, QString::fromStdString(name));
        ASSERT_EQ(m.audioProfiles().size(), 2u);
        EXPECT_EQ(m.audioProfiles()[0].id, one);
        EXPECT_EQ(m.audioProfiles()[0].name, name);
    }
    // The last profile saved, Two, stays active through every rename.
    EXPECT_EQ(m.activeProfileID(), two);
    EXPECT_EQ(ProfileStore(defaults).loadAll()[0].name, "Late night 🎧");

    const auto before = m.audioProfiles();
    m.renameProfile(QUuid::createUuid(), "Nobody");
    EXPECT_EQ(m.audioProfiles(), before);
}

// Saving makes each new profile active, so Three is active. Deleting One or an unknown id keeps
// it, and only deleting Three clears the active id.
TEST_F(MixerProfilesTest, DeleteClearsTheActiveProfileOnlyWhenItWasThatOne) {
    auto& m = makeWithApps();
    m.saveCurrentAsProfile("One", "moon");
    m.saveCurrentAsProfile("Two", "film");
    m.saveCurrentAsProfile("Three", "gear");
    const QUuid one = m.audioProfiles()[0].id, two = m.audioProfiles()[1].id, three = m.audioProfiles()[2].id;

    m.deleteProfile(one);
    EXPECT_EQ(m.activeProfileID(), three);
    m.deleteProfile(QUuid::createUuid());
    EXPECT_EQ(m.activeProfileID(), three);
    ASSERT_EQ(m.audioProfiles().size(), 2u);
    EXPECT_EQ(m.audioProfiles()[0].id, two);

    m.deleteProfile(three);
    EXPECT_FALSE(m.activeProfileID());
    ASSERT_EQ(m.audioProfiles().size(), 1u);
    EXPECT_EQ(ProfileStore(defaults).loadAll(), m.audioProfiles());
}

TEST_F(MixerProfilesTest, ApplyingSetsTheTappedApplicationsInTheEnginesOrderAndSkipsUntappedOnes) {
    AppSettings music = plain();
    music.volume = 0.5f;
    music.isMuted = true;
    music.outputDeviceUID = "headphones";
    music.eqPreset = dsp::EQPreset({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    music.balance = 0.25f;
    music.compressorPreset = dsp::CompressorPreset::vocal();
    music.limiterEnabled = true;
    music.normalizationEnabled = true;
    music.stereoWidth = 1.5f;
    music.crossfeedAmount = 0.3f;
    AppSettings chat = plain();
    chat.volume = 0.1f;
    // Chat is listed but not tapped, and "Gone" matches no listed app, so both entries are
    // skipped. Game is tapped but not named.
    const auto profile = profileWith({{"org.music", music}, {"org.chat", chat}, {"Gone", chat}});
    auto& m = makeWithApps({profile});

    m.applyProfile(profile.id);

    const std::vector<std::string> expected = {
        "setVolume 10 0.5",
        "setMuted 10 true",
        "routeToDevice 10 headphones",
        "setEQ 10 0 1",
        "setEQ 10 1 2",
        "setEQ 10 2 3",
        "setEQ 10 3 4",
        "setEQ 10 4 5",
        "setEQ 10 5 6",
        "setEQ 10 6 7",
        "setEQ 10 7 8",
        "setEQ 10 8 9",
        "setEQ 10 9 10",
        "setBalance 10 0.25",
        "setCompressor 10 on",
        "setLimiterEnabled 10 true",
        "setNormalizationEnabled 10 true",
        "setStereoWidth 10 1.5",
        "setCrossfeed 10 0.3",
    };
    // The engine receives the settings in a fixed order, with the equaliser sent band by band from
    // 0 to 9, as "band gain".
    EXPECT_EQ(taps->callsFor(kMusic), expected);
    EXPECT_TRUE(taps->callsFor(kChat).empty());
    EXPECT_TRUE(taps->callsFor(kGame).empty()) << "an application the profile does not name is left alone";

    EXPECT_FLOAT_EQ(valuesOf(m, &AppMixerRecord::volume).at(kMusic), 0.5f);
    EXPECT_TRUE(pidsWhere(m, &AppMixerRecord::muted).count(kMusic));
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::outputDeviceUID).at(kMusic), "headphones");
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::eq).at(kMusic), *music.eqPreset);
    EXPECT_FLOAT_EQ(valuesOf(m, &AppMixerRecord::balance).at(kMusic), 0.25f);
    EXPECT_EQ(valuesOf(m, &AppMixerRecord::compressor).at(kMusic), dsp::CompressorPreset::vocal());
    EXPECT_TRUE(valuesOf(m, &AppMixerRecord::limiterEnabled).at(kMusic));
    EXPECT_TRUE(valuesOf(m, &AppMixerRecord::normalizationEnabled).at(kMusic));
    EXPECT_FLOAT_EQ(valuesOf(m, &AppMixerRecord::stereoWidth).at(kMusic), 1.5f);
    EXPECT_FLOAT_EQ(valuesOf(m, &AppMixerRecord::crossfeedAmount).at(kMusic), 0.3f);
    EXPECT_FALSE(valuesOf(m, &AppMixerRecord::volume).count(kChat));
    EXPECT_EQ(m.activeProfileID(), profile.id);
    // Applying updates the records, but the per-app settings store receives no save.
    EXPECT_TRUE(store->saves.empty()) << "applying a profile saves no application settings";

    // Both the level and the message are checked: a skip logs at debug, an applied entry at info,
    // with the volume printed to six decimals.
    bool skipLogged = false, appliedLogged = false;
    for (const auto& record : logs.sink().records()) {
        if (record.category != "Profiles") continue;
        if (record.message == "Profile skip: org.chat not currently tapped")
            skipLogged = record.level == platform::LogLevel::debug;
        if (record.message == "Profile applied: org.music vol=0.500000")
            appliedLogged = record.level == platform::LogLevel::info;
    }
    EXPECT_TRUE(skipLogged);
    EXPECT_TRUE(appliedLogged);
    EXPECT_TRUE(logs.sink().contains("Profile skip: Gone not currently tapped"));
}

// A preset whose bands all stay under 0.05 dB counts as no equaliser. Applying therefore clears
// the earlier 6 dB band and the compressor from the records, and tells the engine to set all ten
// bands to 0 and the compressor off.
TEST_F(MixerProfilesTest, AnEntryWithoutPresetsResetsTheEqualiserAndTurnsTheCompressorOff) {
    AppSettings game = plain();
    game.eqPreset = dsp::EQPreset({0.04f});  // present but not set
    const auto profile = profileWith({{"Game", game}});
    auto& m = makeWithApps({profile});
    m.setEQ(kGame, 2, 6.0f);
    m.setCompressor(kGame, compressorToVariant(dsp::CompressorPreset::music()));
    taps->clearCalls();

    m.applyProfile(profile.id);

    EXPECT_FALSE(valuesOf(m, &AppMixerRecord::eq).count(kGame));
    EXPECT_FALSE(valuesOf(m, &AppMixerRecord::compressor).count(kGame));
    auto eqCalls = taps->callsNamed("setEQ");
    EXPECT_EQ(eqCalls.size(), 10u);
    // Each call's text ends with the gain after its last space, and that must be 0.
    for (const auto& call : eqCalls) EXPECT_EQ(call.substr(call.rfind(' ')), " 0") << call;
    EXPECT_EQ(taps->callsNamed("setCompressor"), (std::vector<std::string>{"setCompressor 11 off"}));
}

// An entry without a device sends a routed app back to the default and drops its route even if the
// call fails. A failed call to a named device keeps the old route. With no device and no route, no
// call is made.
TEST_F(MixerProfilesTest, RoutingFollowsTheEntryAndAFailedRouteLeavesTheMapAlone) {
    struct Case {
        const char* name;
        std::optional<std::string> routedBefore;
        std::optional<std::string> entryDevice;
        bool routeSucceeds;
        std::vector<std::string> calls;
        std::optional<std::string> routedAfter;
    };
    const Case cases[] = {
        {"no device, not routed: no call", std::nullopt, std::nullopt, true, {}, std::nullopt},
        {"no device, routed: back to the default",
         "headphones",
         std::nullopt,
         true,
         {"routeToDevice 11 default"},
         std::nullopt},
        {"no device, routed, the call fails: the entry goes all the same",
         "headphones",
         std::nullopt,
         false,
         {"routeToDevice 11 default"},
         std::nullopt},
        {"device that works", std::nullopt, "headphones", true, {"routeToDevice 11 headphones"}, "headphones"},
        {"device that cannot be used", "speakers", "gone", false, {"routeToDevice 11 gone"}, "speakers"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings game = plain();
        game.outputDeviceUID = c.entryDevice;
        const auto profile = profileWith({{"Game", game}});
        auto& m = makeWithApps({profile});
        if (c.routedBefore) m.routeApp(kGame, QString::fromStdString(*c.routedBefore));
        taps->clearCalls();
        // The fake's routeToDevice reports failure when this flag is false, and the flag is reset
        // after each case.
        taps->routeSucceeds = c.routeSucceeds;

        m.applyProfile(profile.id);

        EXPECT_EQ(taps->callsNamed("routeToDevice"), c.calls);
        EXPECT_EQ(m.outputDeviceUID(kGame), c.routedAfter);
        EXPECT_EQ(m.activeProfileID().has_value(), true);
        taps->routeSucceeds = true;
        // The controller is dropped after each case, so the next makeWithApps builds a new one.
        model.reset();
    }
}

TEST_F(MixerProfilesTest, TheProfilesMasterVolumeReachesTheOutputDevice) {
    const auto profile =
        profileWith({}, GlobalSettings{0.2f, false, engine::RecordingFormat::m4a, engine::RecordingMode::original});
    auto& m = makeWithApps({profile});

    m.applyProfile(profile.id);

    EXPECT_FLOAT_EQ(m.masterVolume(), 0.2f);
    // The profile's 0.2 reaches the default output device, not only the model.
    EXPECT_FLOAT_EQ(deviceVolume(speakers), 0.2f) << "the views must show the volume the device has";
    EXPECT_FALSE(m.isMasterMuted());
    EXPECT_EQ(m.recordingFormat(), engine::RecordingFormat::m4a);
    EXPECT_EQ(m.recordingMode(), engine::RecordingMode::original);
    EXPECT_EQ(m.activeProfileID(), profile.id);
}

// A muted profile goes through mute-all. preMuteVolume therefore holds the earlier 0.6 instead of
// the profile's 0.0, and every tapped app is muted.
TEST_F(MixerProfilesTest, AMutedProfileMutesThroughMuteAllSoTheNextPressRestoresThePreviousVolume) {
    const auto muted = profileWith({}, GlobalSettings{0.0f, true});
    auto& m = makeWithApps({muted});
    m.setMasterVolume(0.6f);

    m.applyProfile(muted.id);

    EXPECT_TRUE(m.isMasterMuted());
    EXPECT_FLOAT_EQ(deviceVolume(speakers), 0.0f);
    EXPECT_EQ(pidsWhere(m, &AppMixerRecord::muted), (MixerViewModel::PIDSet{kMusic, kGame}));
    EXPECT_FLOAT_EQ(m.preMuteVolume(), 0.6f);

    m.toggleMuteAll();
    EXPECT_FALSE(m.isMasterMuted());
    EXPECT_FLOAT_EQ(m.masterVolume(), 0.6f) << "unmuting must not jump to full volume";
    EXPECT_FLOAT_EQ(deviceVolume(speakers), 0.6f);
    EXPECT_TRUE(pidsWhere(m, &AppMixerRecord::muted).empty());

    // Applying a muted profile while muted changes nothing of the mute.
    m.toggleMuteAll();
    // The call log is cleared so any setMuted from applying while already muted would show. None
    // is expected, and the remembered 0.6 stays.
    taps->clearCalls();
    m.applyProfile(muted.id);
    EXPECT_TRUE(m.isMasterMuted());
    EXPECT_FLOAT_EQ(m.preMuteVolume(), 0.6f);
    EXPECT_TRUE(taps->callsNamed("setMuted").empty());
}

// Applying first ends mute-all, which unmutes every tap. Then it sets 0.3, and the entry's own
// mute comes last, so only Game ends muted.
TEST_F(MixerProfilesTest, AnUnmutedProfileEndsMuteAllAndThenSetsItsVolume) {
    AppSettings game = plain();
    game.isMuted = true;
    const auto profile = profileWith({{"Game", game}}, GlobalSettings{0.3f, false});
    auto& m = makeWithApps({profile});
    m.setMasterVolume(0.6f);
    m.toggleMuteAll();

    m.applyProfile(profile.id);

    EXPECT_FALSE(m.isMasterMuted());
    EXPECT_FLOAT_EQ(m.masterVolume(), 0.3f);
    EXPECT_FLOAT_EQ(deviceVolume(speakers), 0.3f);
    EXPECT_EQ(pidsWhere(m, &AppMixerRecord::muted), (MixerViewModel::PIDSet{kGame})) << "the profile's own mute comes last";
}

// The solo ends before the entries apply. Game, which Music-only does not name, gets exactly one
// unmute from the solo ending. No settings are saved.
TEST_F(MixerProfilesTest, ARunningSoloEndsWithItsMutesUndoneBeforeTheProfileApplies) {
    AppSettings music = plain();
    const auto musicOnly = profileWith({{"org.music", music}});
    music.isMuted = true;
    AppSettings game = plain();
    game.isMuted = true;
    const auto bothMuted = profileWith({{"org.music", music}, {"Game", game}});
    auto& m = makeWithApps({musicOnly, bothMuted});
    m.toggleSolo(kMusic);
    ASSERT_TRUE(pidsWhere(m, &AppMixerRecord::muted).count(kGame)) << "solo mutes the others";
    taps->clearCalls();
    store->saves.clear();

    m.applyProfile(musicOnly.id);

    EXPECT_TRUE(pidsWhere(m, &AppMixerRecord::soloed).empty());
    EXPECT_FALSE(pidsWhere(m, &AppMixerRecord::muted).count(kGame))
        << "the solo's mute of an unnamed application is undone";
    EXPECT_EQ(taps->callsFor(kGame), (std::vector<std::string>{"setMuted 11 false"}));
    EXPECT_TRUE(newSoloStartsAfresh(kMusic));
    EXPECT_TRUE(store->saves.empty()) << "ending the solo saves nothing";

    // An application muted before the solo stays muted, and a profile that mutes a soloed
    // application wins over the solo.
    m.toggleMute(kGame);
    // Game was muted before its solo, and the solo mutes Music. Both profile entries mute, so
    // after applying both stay muted and nothing is soloed.
    m.toggleSolo(kGame);
    ASSERT_TRUE(pidsWhere(m, &AppMixerRecord::muted).count(kMusic));
    m.applyProfile(bothMuted.id);
    EXPECT_TRUE(pidsWhere(m, &AppMixerRecord::soloed).empty());
    EXPECT_EQ(pidsWhere(m, &AppMixerRecord::muted), (MixerViewModel::PIDSet{kMusic, kGame}));
}

}  // namespace
}  // namespace tessaphone::control
