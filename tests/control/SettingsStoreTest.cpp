/*
 * Tests the settings store, which keeps every app's settings as one JSON map under a single
 * key-value entry. The first successful read parses and caches the map, and each save or remove
 * rewrites the whole map. A value that cannot be read is copied to a backup key before anything
 * may replace it, and a record that cannot be encoded is refused without touching what is stored.
 * Each test gets a fresh in-memory key-value store that counts reads and writes, so caching and
 * write counts can be asserted, and a log capture checks the backup message. The auto-tap flag has
 * its own key and is read through on every call.
 */
#include "control/SettingsStore.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/Log.h"
#include "settings/InMemoryKeyValueStore.h"
#include "support/PersistenceSamples.h"

using namespace tessaphone::control;
using namespace tessaphone::control::testing;
using nlohmann::json;

namespace {

const std::string kSettingsKey = "com.quillmere.tessaphone.appSettings";
const std::string kAutoTapKey = "com.quillmere.tessaphone.autoTapEnabled";
// Backups take this key, and when it is already taken the next one adds a number, as in
// ".backup2".
const std::string kBackupKey = kSettingsKey + ".backup";

// defaults is declared before store, so it is built first and the store receives a live key-value
// store.
struct SettingsStoreTest : ::testing::Test {
    std::shared_ptr<tessaphone::settings::InMemoryKeyValueStore> defaults =
        std::make_shared<tessaphone::settings::InMemoryKeyValueStore>();
    SettingsStore store{defaults};
    tessaphone::platform::ScopedLogCapture logs;

    // Dereferences the stored value without a check, so this is only valid once something has
    // written the settings key.
    json storedJson() const { return json::parse(*defaults->data(kSettingsKey)); }
    std::string storedBytes() const { return *defaults->data(kSettingsKey); }
};

}  // namespace

TEST_F(SettingsStoreTest, FirstSaveCreatesTheBlobWithThatEntryAndLaterReadsUseTheCache) {
    store.save("A", fullSettings());
    json stored = storedJson();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored["A"], json(fullSettings()));

    // The save already filled the cache, so none of the loads below may read the key-value store
    // again.
    int readsAfterSave = defaults->dataReads();
    EXPECT_EQ(store.loadAll(), (std::map<std::string, AppSettings>{{"A", fullSettings()}}));
    EXPECT_EQ(store.load("A"), fullSettings());
    // A key with no record gives nullopt, not default settings.
    EXPECT_EQ(store.load("B"), std::nullopt);
    EXPECT_EQ(defaults->dataReads(), readsAfterSave);
}

// An absent entry is not cached as empty: each loadAll asks again, giving two reads, and reading
// never creates the key.
TEST_F(SettingsStoreTest, NothingStoredReadsEmptyAndAsksTheDefaultsEachTime) {
    EXPECT_TRUE(store.loadAll().empty());
    EXPECT_TRUE(store.loadAll().empty());
    EXPECT_EQ(defaults->dataReads(), 2);
    EXPECT_FALSE(defaults->contains(kSettingsKey));
}

// After the first parse the cache wins: an outside rewrite replacing A with B is not seen, and the
// store reads only once.
TEST_F(SettingsStoreTest, StoredDataIsReadOnceAndLaterOutsideChangesAreNotSeen) {
    defaults->setData(kSettingsKey, json{{"A", plainSettings(0.5f)}}.dump());
    EXPECT_EQ(store.load("A"), plainSettings(0.5f));
    defaults->setData(kSettingsKey, json{{"B", plainSettings()}}.dump());
    EXPECT_EQ(store.load("A"), plainSettings(0.5f));
    EXPECT_EQ(store.load("B"), std::nullopt);
    EXPECT_EQ(defaults->dataReads(), 1);
}

TEST_F(SettingsStoreTest, ANonByteValueReadsEmptyAndIsBackedUpBeforeTheNextWrite) {
    // setText stores a text value, not bytes; the load treats it as empty and copies it to the
    // backup key at once, before any save.
    defaults->setText(kSettingsKey, "{\"A\": 1}, {}");
    EXPECT_TRUE(store.loadAll().empty());
    EXPECT_EQ(defaults->text(kBackupKey), "{\"A\": 1}, {}");
    store.save("B", plainSettings());
    EXPECT_EQ(storedJson(), json({{"B", plainSettings()}}));
    EXPECT_EQ(defaults->text(kBackupKey), "{\"A\": 1}, {}") << "the copy stays";
}

// When the backup copy fails, the store never overwrites the original value, even after writes
// succeed again.
TEST_F(SettingsStoreTest, ANonByteValueThatCannotBeCopiedIsLeftAlone) {
    defaults->setText(kSettingsKey, "{}, {}");
    defaults->setFailWrites(true);
    EXPECT_TRUE(store.loadAll().empty());
    defaults->setFailWrites(false);
    store.save("B", plainSettings());
    EXPECT_EQ(defaults->text(kSettingsKey), "{}, {}");
}

TEST_F(SettingsStoreTest, UnreadableBlobReadsEmptyIsCachedAndIsBackedUpBeforeTheNextWrite) {
    json lacksWidth = json{{"A", plainSettings()}, {"B", plainSettings()}};
    lacksWidth["B"].erase("stereoWidth");
    // Five unreadable cases: broken syntax, an array, null, a map where one record lacks
    // stereoWidth, and a string that is not valid UTF-8. One bad record makes the whole map
    // unreadable, so the good record A is dropped too.
    const std::string blobs[] = {"{not json", "[]", "null", lacksWidth.dump(), "{\"A\": \"\xff\"}"};
    for (const auto& blob : blobs) {
        // Each blob gets its own key-value store, so read counts and backups do not carry over
        // between cases.
        auto kv = std::make_shared<tessaphone::settings::InMemoryKeyValueStore>();
        kv->setData(kSettingsKey, blob);
        SettingsStore fresh(kv);
        EXPECT_TRUE(fresh.loadAll().empty()) << blob;
        EXPECT_TRUE(fresh.loadAll().empty()) << blob;
        // Unlike an absent entry, an unreadable blob's empty result is kept, so the second loadAll
        // does not read again.
        EXPECT_EQ(kv->dataReads(), 1) << blob;  // the empty result is cached
        EXPECT_EQ(kv->data(kBackupKey), blob) << "the unreadable blob is kept before anything replaces it";

        fresh.save("C", plainSettings());
        json stored = json::parse(*kv->data(kSettingsKey));
        EXPECT_EQ(stored, json({{"C", plainSettings()}})) << blob;
        EXPECT_EQ(kv->data(kBackupKey), blob);
    }
    EXPECT_TRUE(logs.sink().contains("kept a copy under \"" + kBackupKey + "\""));
}

TEST_F(SettingsStoreTest, AnEarlierBackupIsNeverOverwritten) {
    // Because the backup key is already taken, the copy goes to the next free suffix, "2".
    defaults->setData(kBackupKey, "older unreadable map");
    defaults->setData(kSettingsKey, "{broken");
    EXPECT_TRUE(store.loadAll().empty());
    EXPECT_EQ(defaults->data(kBackupKey), "older unreadable map");
    EXPECT_EQ(defaults->data(kBackupKey + "2"), "{broken");

    // The same unreadable bytes seen again by a later run reuse their copy.
    SettingsStore later(defaults);
    EXPECT_TRUE(later.loadAll().empty());
    EXPECT_FALSE(defaults->contains(kBackupKey + "3"));
}

// If the backup cannot be written, later saves and removes leave the unreadable blob in place,
// while the cache still takes the changes for this run.
TEST_F(SettingsStoreTest, WhenTheBackupCannotBeWrittenTheUnreadableBlobIsLeftAlone) {
    defaults->setData(kSettingsKey, "{broken");
    defaults->setFailWrites(true);
    EXPECT_TRUE(store.loadAll().empty());
    defaults->setFailWrites(false);

    store.save("A", plainSettings());
    store.remove("B");
    EXPECT_EQ(storedBytes(), "{broken");
    EXPECT_EQ(store.load("A"), plainSettings());  // the change still holds for this run
}

TEST_F(SettingsStoreTest, SaveOfAnExistingKeyReplacesItsRecord) {
    store.save("A", plainSettings());
    store.save("B", plainSettings());
    store.save("A", fullSettings());
    EXPECT_EQ(storedJson().size(), 2u);
    EXPECT_EQ(storedJson()["A"], json(fullSettings()));
    // A second store reading the same key-value store sees the new record, so the change was
    // written and not only cached.
    EXPECT_EQ(SettingsStore(defaults).load("A"), fullSettings());
}

TEST_F(SettingsStoreTest, RemoveDropsTheEntryAndRewritesEvenWhenTheKeyIsMissing) {
    store.save("A", plainSettings());
    store.save("B", fullSettings());
    int writes = defaults->writes();
    // Removing a key with no record still rewrites the map once and leaves both records in place.
    store.remove("missing");
    EXPECT_EQ(defaults->writes(), writes + 1);
    EXPECT_EQ(storedJson().size(), 2u);

    store.remove("A");
    EXPECT_EQ(storedJson(), json({{"B", fullSettings()}}));
    EXPECT_EQ(store.load("A"), std::nullopt);
    EXPECT_EQ(SettingsStore(defaults).loadAll().size(), 1u);
}

// Decoding ignores members it does not know, and re-encoding the map on the next save drops them.
TEST_F(SettingsStoreTest, MembersWithOtherNamesAreLostOnTheNextWrite) {
    json record = plainSettings();
    record["futureSetting"] = 7;
    defaults->setData(kSettingsKey, json{{"A", record}}.dump());
    EXPECT_EQ(store.load("A"), plainSettings());
    store.save("B", plainSettings());
    EXPECT_FALSE(storedJson()["A"].contains("futureSetting"));
}

// The flag is nullopt until saved. Outside changes are seen on the next load, and a text value
// "false" reads as false.
TEST_F(SettingsStoreTest, AutoTapFlagIsAbsentUntilChosenAndNotCached) {
    EXPECT_EQ(store.loadAutoTapEnabled(), std::nullopt);
    store.saveAutoTapEnabled(false);
    EXPECT_EQ(store.loadAutoTapEnabled(), false);
    defaults->setBool(kAutoTapKey, true);
    EXPECT_EQ(store.loadAutoTapEnabled(), true);
    defaults->setText(kAutoTapKey, "false");
    EXPECT_EQ(store.loadAutoTapEnabled(), false);
}

// A non-finite float or a string that is not UTF-8 cannot be encoded. The save is refused: the
// stored bytes stay the same, the cache keeps the old A, and later saves still work.
TEST_F(SettingsStoreTest, ARecordThatCannotBeStoredIsRefusedAndTheOthersStaySaved) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::string key;
        AppSettings settings;
    };
    std::vector<Case> cases;
    // Each case changes one field of fullSettings and saves it under "A", so an accepted record
    // would replace the plain A.
    auto withField = [&](const char* what, auto change) {
        AppSettings settings = fullSettings();
        change(settings);
        cases.push_back({what, "A", settings});
    };
    withField("volume NaN", [&](AppSettings& s) { s.volume = nan; });
    withField("balance infinite", [&](AppSettings& s) { s.balance = -inf; });
    withField("width NaN", [&](AppSettings& s) { s.stereoWidth = nan; });
    withField("crossfeed infinite", [&](AppSettings& s) { s.crossfeedAmount = inf; });
    withField("equaliser gain NaN", [&](AppSettings& s) { s.eqPreset->gains[4] = nan; });
    withField("compressor threshold infinite", [&](AppSettings& s) { s.compressorPreset->bands[1].threshold = -inf; });
    withField("device UID not UTF-8", [&](AppSettings& s) { s.outputDeviceUID = "out\xc3"; });
    // Valid settings under a key that is not UTF-8; if it were accepted, the count would be three
    // before the save of C.
    cases.push_back({"key not UTF-8", "A\xff", fullSettings()});

    for (const auto& c : cases) {
        auto kv = std::make_shared<tessaphone::settings::InMemoryKeyValueStore>();
        SettingsStore fresh(kv);
        fresh.save("A", plainSettings());
        fresh.save("B", plainSettings(0.25f));
        const std::string before = *kv->data(kSettingsKey);

        fresh.save(c.key, c.settings);
        EXPECT_EQ(*kv->data(kSettingsKey), before) << c.what;
        EXPECT_EQ(fresh.load("A"), plainSettings()) << c.what;
        EXPECT_EQ(fresh.loadAll().size(), 2u) << c.what;

        // Later changes are still saved.
        fresh.save("C", fullSettings());
        // A fresh store finds A, B and C, so C was written even though a save was refused before
        // it.
        EXPECT_EQ(SettingsStore(kv).loadAll().size(), 3u) << c.what;
    }
}
