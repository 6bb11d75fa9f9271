/*
 * Checks the JSON form of AudioProfile and the ProfileStore that keeps the whole profile list
 * under one key of a key-value store. The JSON tests decode one fixed stored profile, then change
 * it a member at a time to show which changes make decoding fail and which are ignored. The store
 * tests run against an in-memory store that counts reads and writes. They check replace-or-append
 * on save, removal by id, when the cached list is read from the store, the backup of an unreadable
 * list, and the refusal of profiles that cannot be encoded.
 */
#include "control/ProfileStore.h"

#include "platform/Log.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "dsp/JsonCoding.h"
#include "settings/InMemoryKeyValueStore.h"
#include "support/PersistenceSamples.h"

using namespace tessaphone::control;
using namespace tessaphone::control::testing;
using nlohmann::json;

namespace {

// The whole profile list is stored under this one key as a single JSON array, and an unreadable
// list is copied to this key plus ".backup".
const std::string kProfilesKey = "com.quillmere.tessaphone.audioProfiles";
// Fixed ids, so that saved profiles can be made to differ or to share an id. sampleProfile without
// an id gives one shared id: "a", "c" and "x" below all have it.
const char* kSecondID = "0F3A5C7E-1111-4222-8333-944455556666";
const char* kThirdID = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";

// A stored profile as another build would have written it.
json storedProfile() {
    return json::parse(R"({"id": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F", "name": "Evening", "icon": "moon.fill",
        "createdAt": 787000000.25,
        "appSettings": {"mpv": {"volume": 0.5, "isMuted": false, "isTapped": true, "balance": 0,
            "limiterEnabled": false, "normalizationEnabled": false, "stereoWidth": 1, "crossfeedAmount": 0}},
        "globalSettings": {"masterVolume": 0.75, "isMasterMuted": false, "recordingFormat": "wav",
            "recordingMode": "original"}})");
}

// Decoding failure comes back as nullopt, which the tests check with EXPECT_FALSE.
std::optional<AudioProfile> decodeProfile(const json& value) {
    return tessaphone::dsp::decodeJsonValue<AudioProfile>(value);
}

struct ProfileStoreTest : ::testing::Test {
    std::shared_ptr<tessaphone::settings::InMemoryKeyValueStore> defaults =
        std::make_shared<tessaphone::settings::InMemoryKeyValueStore>();
    ProfileStore store{defaults};
    tessaphone::platform::ScopedLogCapture logs;

    // Reads the raw text from the key-value store and bypasses ProfileStore's cache, so the tests
    // see what was actually written. It dereferences without a check, so the key must already be
    // set.
    json storedJson() const { return json::parse(*defaults->data(kProfilesKey)); }
    std::vector<std::string> storedNames() const {
        std::vector<std::string> names;
        for (const auto& profile : storedJson()) names.push_back(profile["name"]);
        return names;
    }
};

}  // namespace

TEST(AudioProfileJson, DecodesAStoredProfile) {
    auto profile = decodeProfile(storedProfile());
    ASSERT_TRUE(profile);
    // The id is stored in upper case and still compares equal to the same UUID parsed from
    // lower-case text.
    EXPECT_EQ(profile->id, QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")));
    EXPECT_EQ(profile->name, "Evening");
    EXPECT_EQ(profile->icon, "moon.fill");
    EXPECT_DOUBLE_EQ(profile->createdAt, 787000000.25);
    ASSERT_EQ(profile->appSettings.count("mpv"), 1u);
    EXPECT_FLOAT_EQ(profile->appSettings.at("mpv").volume, 0.5f);
    EXPECT_EQ(profile->globalSettings, (GlobalSettings{0.75f, false, tessaphone::engine::RecordingFormat::wav,
                                                       tessaphone::engine::RecordingMode::original}));
}

TEST(AudioProfileJson, EncodesUpperCaseIdRawValuesAndRoundTrips) {
    AudioProfile profile = sampleProfile("Night");
    profile.id = QUuid::fromString(QStringLiteral("{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}"));
    // Encoding writes the id in upper case without braces, writes the enums as their text values,
    // and writes exactly six top-level members. Decoding the dumped text gives back an equal
    // profile.
    json encoded = profile;
    EXPECT_EQ(encoded["id"], "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(encoded["globalSettings"]["recordingFormat"], "m4a");
    EXPECT_EQ(encoded["globalSettings"]["recordingMode"], "both");
    EXPECT_EQ(encoded["globalSettings"]["isMasterMuted"], true);
    EXPECT_EQ(encoded["appSettings"].size(), 2u);
    EXPECT_EQ(encoded.size(), 6u);
    EXPECT_EQ(decodeProfile(json::parse(encoded.dump())), profile);
}

TEST(AudioProfileJson, CreatedAtCountsSecondsFrom2001) {
    using namespace std::chrono;
    tessaphone::platform::WallTime oneMinuteIn2001 = sys_days{year{2001} / January / 1} + minutes{1};
    // Seconds are counted from the reference date, so one minute after it gives 60.0.
    EXPECT_DOUBLE_EQ(secondsSinceReferenceDate(oneMinuteIn2001), 60.0);
    AudioProfile profile = sampleProfile("x");
    profile.createdAt = secondsSinceReferenceDate(oneMinuteIn2001);
    // createdAt is always written as a floating-point number, so a whole 60 dumps as "60.0", not
    // "60".
    EXPECT_EQ(json(profile)["createdAt"].dump(), "60.0");
    EXPECT_EQ(wallTimeFromReferenceDate(60.0), oneMinuteIn2001);
    // A negative count lands before the reference date: -1.5 is 1.5 s earlier, which is 58.5 s
    // into the last minute of the previous day.
    EXPECT_EQ(wallTimeFromReferenceDate(-1.5),
              sys_days{year{2000} / December / 31} + hours{23} + minutes{59} + milliseconds{58500});
}

TEST(AudioProfileJson, EachRequiredMemberMissingOrWronglyTypedFailsTheProfile) {
    // Each of the six top-level members is required. Erasing it, or giving it the listed value of
    // the wrong type, makes the whole profile decode to nullopt.
    const std::pair<const char*, json> cases[] = {
        {"id", 1},
        {"name", nullptr},
        {"icon", json::array()},
        {"createdAt", "2026-01-01"},
        {"appSettings", json::array()},
        {"globalSettings", "default"},
    };
    for (const auto& [key, wrong] : cases) {
        json missing = storedProfile();
        missing.erase(key);
        EXPECT_FALSE(decodeProfile(missing)) << "missing " << key;
        json bad = storedProfile();
        bad[key] = wrong;
        EXPECT_FALSE(decodeProfile(bad)) << key << " = " << wrong.dump();
    }
    // The four members of globalSettings are just as required; these are checked by erasing only.
    for (const char* key : {"masterVolume", "isMasterMuted", "recordingFormat", "recordingMode"}) {
        json missing = storedProfile();
        missing["globalSettings"].erase(key);
        EXPECT_FALSE(decodeProfile(missing)) << "missing " << key;
    }
}

TEST(AudioProfileJson, MalformedIdsWrongRawValuesAndBadRecordsFailTheProfile) {
    // Only the hyphenated 8-4-4-4-12 hex form is accepted. Each listed id fails: no hyphens,
    // braces, one digit short, one digit over, a non-hex letter, a moved hyphen, or empty text.
    for (const char* id : {"E621E1F8C36C495A93FC0C247A3E6E5F", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",
                           "E621E1F8-C36C-495A-93FC-0C247A3E6E5", "E621E1F8-C36C-495A-93FC-0C247A3E6E5FA",
                           "G621E1F8-C36C-495A-93FC-0C247A3E6E5F", "E621E1F8-C36C-495A93FC-0C247A3E6E5F-", ""}) {
        json bad = storedProfile();
        bad["id"] = id;
        EXPECT_FALSE(decodeProfile(bad)) << id;
    }
    // Enum text must match exactly, case included, so "WAV" fails where "wav" decodes. A wrongly
    // typed number or Boolean also fails.
    const std::pair<const char*, json> badGlobals[] = {{"recordingFormat", "WAV"}, {"recordingFormat", "mp3"},
                                                       {"recordingMode", "mixed"}, {"recordingMode", 0},
                                                       {"masterVolume", true},     {"isMasterMuted", "no"}};
    for (const auto& [key, value] : badGlobals) {
        json bad = storedProfile();
        bad["globalSettings"][key] = value;
        EXPECT_FALSE(decodeProfile(bad)) << key << " = " << value.dump();
    }
    // One app record missing its volume fails the whole profile, not just that entry.
    json badRecord = storedProfile();
    badRecord["appSettings"]["mpv"].erase("volume");
    EXPECT_FALSE(decodeProfile(badRecord));
}

TEST(AudioProfileJson, LowerCaseAndNilIdsAreAcceptedAndExtraMembersIgnored) {
    // A lower-case id and unknown members at both levels still decode equal to the unchanged
    // profile.
    json lower = storedProfile();
    lower["id"] = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    lower["pinned"] = true;
    lower["globalSettings"]["theme"] = "dark";
    EXPECT_EQ(decodeProfile(lower), decodeProfile(storedProfile()));
    json nil = storedProfile();
    // The all-zero id is accepted as text and decodes to a null QUuid instead of failing.
    nil["id"] = "00000000-0000-0000-0000-000000000000";
    auto profile = decodeProfile(nil);
    ASSERT_TRUE(profile);
    EXPECT_TRUE(profile->id.isNull());
}

// save replaces a profile that has the same id at its existing position and appends new ids at the
// end. A second store over the same data reads back the same order.
TEST_F(ProfileStoreTest, SaveReplacesInPlaceAndAppendsNewIds) {
    store.save(sampleProfile("one"));
    store.save(sampleProfile("two", kSecondID));
    store.save(sampleProfile("three", kThirdID));
    store.save(sampleProfile("two renamed", kSecondID));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"one", "two renamed", "three"}));
    auto reread = ProfileStore(defaults).loadAll();
    ASSERT_EQ(reread.size(), 3u);
    EXPECT_EQ(reread[1], sampleProfile("two renamed", kSecondID));
    EXPECT_EQ(store.load(*uuidFromText(kThirdID)), sampleProfile("three", kThirdID));
    // An id that was never saved loads as nullopt.
    EXPECT_EQ(store.load(QUuid::createUuid()), std::nullopt);
}

TEST_F(ProfileStoreTest, RemoveDropsEveryProfileWithTheIdAndKeepsTheOrder) {
    // Written straight into the store, bypassing save, so that "a" and "c" share one id.
    defaults->setData(kProfilesKey, json::array({json(sampleProfile("a")), json(sampleProfile("b", kSecondID)),
                                                 json(sampleProfile("c")), json(sampleProfile("d", kThirdID))})
                                        .dump());
    EXPECT_EQ(store.load(sampleProfile("x").id)->name, "a");  // the first with that id
    // remove drops both entries with that id, not just the first, and leaves "b" and "d" in their
    // old order.
    store.remove(sampleProfile("x").id);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"b", "d"}));

    // Removing an id that matches nothing still writes the list once.
    int writes = defaults->writes();
    store.remove(QUuid::createUuid());
    EXPECT_EQ(defaults->writes(), writes + 1);
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"b", "d"}));
}

TEST_F(ProfileStoreTest, CacheRules) {
    // While the key is unset, nothing is cached, so each loadAll reads the store again: two reads.
    EXPECT_TRUE(store.loadAll().empty());
    EXPECT_TRUE(store.loadAll().empty());
    EXPECT_EQ(defaults->dataReads(), 2);  // nothing stored: asked again each time

    defaults->setData(kProfilesKey, json::array({json(sampleProfile("a"))}).dump());
    EXPECT_EQ(store.loadAll().size(), 1u);
    // The store is changed behind ProfileStore's back. The cached list of one is still returned,
    // and the read count only reaches 3.
    defaults->setData(kProfilesKey, "[]");
    EXPECT_EQ(store.loadAll().size(), 1u);  // read once, then the cache is the truth
    EXPECT_EQ(defaults->dataReads(), 3);

    // save works from the cached list, so "a" comes back in the stored text even though "[]" was
    // written underneath.
    store.save(sampleProfile("b", kSecondID));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(ProfileStoreTest, UnreadableListReadsEmptyAndIsBackedUpBeforeTheNextSave) {
    // One element lacking createdAt makes the entire list unreadable, not just that element.
    json lacksCreatedAt = json::array({json(sampleProfile("a")), storedProfile()});
    lacksCreatedAt[1].erase("createdAt");
    const std::string blobs[] = {lacksCreatedAt.dump(), "{}", "[1]", "not json"};
    for (const auto& blob : blobs) {
        auto kv = std::make_shared<tessaphone::settings::InMemoryKeyValueStore>();
        kv->setData(kProfilesKey, blob);
        ProfileStore fresh(kv);
        EXPECT_TRUE(fresh.loadAll().empty()) << blob;
        EXPECT_TRUE(fresh.loadAll().empty()) << blob;
        // Unlike an unset key, an unreadable list is read only once; the empty result is then
        // cached.
        EXPECT_EQ(kv->dataReads(), 1) << blob;
        // The first save after an unreadable list first copies the old text, unchanged, to the
        // ".backup" key and then stores only the new profile.
        fresh.save(sampleProfile("new", kThirdID));
        auto stored = json::parse(*kv->data(kProfilesKey));
        ASSERT_EQ(stored.size(), 1u) << blob;
        EXPECT_EQ(stored[0]["name"], "new");
        EXPECT_EQ(kv->data(kProfilesKey + ".backup"), blob);
    }
}

// Each bad profile fails to encode: an infinite createdAt, a NaN master volume, a NaN app volume,
// a name that is not UTF-8, and an app key that is not UTF-8.
TEST_F(ProfileStoreTest, AProfileThatCannotBeStoredIsRefused) {
    store.save(sampleProfile("kept"));
    const std::string before = *defaults->data(kProfilesKey);
    const float nan = std::numeric_limits<float>::quiet_NaN();

    std::vector<AudioProfile> bad(5, sampleProfile("bad", kSecondID));
    bad[0].createdAt = std::numeric_limits<double>::infinity();
    bad[1].globalSettings.masterVolume = nan;
    bad[2].appSettings["mpv"].volume = nan;
    bad[3].name = "caf\xe9";  // Latin-1, not UTF-8
    bad[4].appSettings["\xff"] = plainSettings();
    for (const auto& profile : bad) {
        store.save(profile);
        // A refused save leaves both the stored text and the cached list as they were.
        EXPECT_EQ(*defaults->data(kProfilesKey), before);
        EXPECT_EQ(store.loadAll().size(), 1u);
    }
    // After the refusals, a good save still appends normally.
    store.save(sampleProfile("next", kThirdID));
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"kept", "next"}));
}
