/*
 * Exercises the key-value store that keeps settings in a Qt settings file. Each test works on its
 * own file in a temporary folder and captures the log. Writes reach the disk at once, so tests
 * read back through fresh instances and drive the settings and profile stores through the store to
 * replay whole runs of the program. The tests check that hand-edited or unreadable values are
 * backed up byte for byte, exactly once. Failed writes must show in the return value and be logged
 * once per run of failures, with the pending changes written out when writing works again.
 */
#include "settings/QSettingsKeyValueStore.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

#include "control/ProfileStore.h"
#include "control/SettingsStore.h"
#include "control/support/PersistenceSamples.h"
#include "settings/InMemoryKeyValueStore.h"

using namespace tessaphone::control;
using namespace tessaphone::settings;
using namespace tessaphone::control::testing;

namespace {

struct QSettingsKeyValueStoreTest : ::testing::Test {
    QTemporaryDir folder;
    // Member order matters: folder is built before path, which asks it for its location.
    QString path = folder.filePath(QStringLiteral("tessaphone.conf"));
    tessaphone::platform::ScopedLogCapture logs;

    // Each call makes a separate instance over the same file, so a test reads back through an
    // object that shares no state with the writer.
    std::shared_ptr<QSettingsKeyValueStore> open() const { return std::make_shared<QSettingsKeyValueStore>(path); }
    QByteArray fileContents() const {
        QFile file(path);
        // A missing or unreadable file reads as empty bytes, so content checks on it simply fail.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A run of the program over the file as it stands: the auto-tap flag written back first (as at
    // start), then both stores read their blobs, find them unreadable and save once. Returns the
    // backup of `key`.
    std::optional<std::string> backupAfterARun(const std::string& key) const {
        auto kv = open();
        EXPECT_TRUE(kv->setBool("com.quillmere.tessaphone.autoTapEnabled", true));
        SettingsStore settings(kv);
        ProfileStore profiles(kv);
        EXPECT_TRUE(settings.loadAll().empty());
        EXPECT_TRUE(profiles.loadAll().empty());
        // These saves replace the unreadable values, so the backup read below is the only copy
        // left of what was there.
        settings.save("A", AppSettings{});
        profiles.save(sampleProfile("Evening"));
        // Read through a fresh instance, so the backup must have reached the file, not just this
        // run's objects.
        return open()->data(key + ".backup");
    }
};

}  // namespace

TEST_F(QSettingsKeyValueStoreTest, BytesAndBooleansSurviveAFreshInstance) {
    ASSERT_TRUE(folder.isValid());
    // The explicit length of 28 keeps the embedded zero byte and everything after it. Without it
    // the string would end at the zero.
    const std::string bytes("{\"Grüße\": \"\xe2\x82\xac\"}\n\0\xff binary", 28);
    auto writer = open();
    EXPECT_TRUE(writer->setData("com.quillmere.tessaphone.appSettings", bytes));
    EXPECT_TRUE(writer->setBool("com.quillmere.tessaphone.autoTapEnabled", false));
    EXPECT_TRUE(QFile::exists(path)) << "written at once, not when the object goes away";

    auto reader = open();
    EXPECT_EQ(reader->data("com.quillmere.tessaphone.appSettings"), bytes);
    EXPECT_TRUE(reader->contains("com.quillmere.tessaphone.autoTapEnabled"));
    EXPECT_FALSE(reader->boolValue("com.quillmere.tessaphone.autoTapEnabled"));
    EXPECT_EQ(reader->data("com.quillmere.tessaphone.autoTapEnabled"), std::nullopt) << "a Boolean is not bytes";
    // A missing key is absent to both contains and data.
    EXPECT_FALSE(reader->contains("other"));
    EXPECT_EQ(reader->data("other"), std::nullopt);

    EXPECT_TRUE(reader->remove("com.quillmere.tessaphone.appSettings"));
    EXPECT_FALSE(open()->contains("com.quillmere.tessaphone.appSettings"));
    // Removing one key rewrites the file with the rest, and the Boolean appears there as the text
    // false.
    EXPECT_TRUE(fileContents().contains("com.quillmere.tessaphone.autoTapEnabled=false"));
}

TEST_F(QSettingsKeyValueStoreTest, StoresRoundTripThroughTheSettingsFile) {
    {
        SettingsStore settings(open());
        settings.save("org.mozilla.firefox", fullSettings());
        settings.save("mpv", plainSettings(0.5f));
        settings.saveAutoTapEnabled(true);
        ProfileStore profiles(open());
        profiles.save(sampleProfile("Grüße"));
        // A second profile with its own identifier checks that the two are kept apart and come
        // back in the order saved.
        profiles.save(sampleProfile("second", "0F3A5C7E-1111-4222-8333-944455556666"));
    }
    SettingsStore settings(open());
    EXPECT_EQ(settings.loadAll(),
              (std::map<std::string, AppSettings>{{"org.mozilla.firefox", fullSettings()}, {"mpv", plainSettings(0.5f)}}));
    EXPECT_EQ(settings.loadAutoTapEnabled(), true);
    auto profiles = ProfileStore(open()).loadAll();
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0], sampleProfile("Grüße"));
    EXPECT_EQ(profiles[1].name, "second");
    // The whole profile list is stored under a single key.
    EXPECT_TRUE(fileContents().contains("com.quillmere.tessaphone.audioProfiles="));
}

TEST_F(QSettingsKeyValueStoreTest, AValueTypedIntoTheFileReadsAsItsText) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Lines written by hand, without the store's encoding, still read back: the text as its bytes
    // and true as a Boolean.
    file.write("[General]\nnote=hello world\nflag=true\n");
    file.close();
    EXPECT_EQ(open()->data("note"), "hello world");
    EXPECT_TRUE(open()->boolValue("flag"));
}

TEST_F(QSettingsKeyValueStoreTest, AHandEditedValueThatIsNotJsonIsBackedUpAsTypedBeforeItIsReplaced) {
    // Unquoted, the settings layer reads JSON with commas as a list and strips quotes from the
    // rest: the backup must hold the text as the person typed it, not that reading.
    const std::vector<std::pair<const char*, std::string>> edits = {
        {"appSettings", R"({"a":{"volume":0.5}})"},
        {"appSettings", R"({"A": 1}, {"B": 2})"},
        {"appSettings", R"("quoted \"text\"" and more)"},
        {"audioProfiles", R"([{"name": "Evening"}, 3])"},
    };
    for (const auto& [what, typed] : edits) {
        SCOPED_TRACE(typed);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const std::string key = std::string("com.quillmere.tessaphone.") + what;
        // Truncating and rewriting the whole file for each case means no backup from an earlier
        // case carries over.
        file.write(("[General]\ncom.quillmere.tessaphone.autoTapEnabled=true\n" + key + "=" + typed + "\n").c_str());
        file.close();
        EXPECT_EQ(backupAfterARun(key), typed) << "byte for byte";
    }
}

TEST_F(QSettingsKeyValueStoreTest, AHandEditedValueIsBackedUpOnceHoweverOftenTheProgramStarts) {
    // Starts that save nothing (no application tapped) leave the unreadable value in place: each
    // finds it again, and must find it as the one already kept, not as a new one to back up.
    const std::string key = "com.quillmere.tessaphone.appSettings";
    // Each unreadable value gets a fresh file, so each must produce its own single backup.
    for (const std::string typed : {R"({"A": 1}, {"B": 2})", R"({"a":{"volume":0.5}})", R"("quoted \"text\"" and more)"}) {
        SCOPED_TRACE(typed);
        // Passes whether or not the previous case left a file behind.
        ASSERT_TRUE(QFile::remove(path) || !QFile::exists(path));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("[General]\n" + key + "=" + typed + "\n").c_str());
        file.close();
        // Three starts in a row, each on a fresh instance. The flag write rewrites the file before
        // each load, and every load must still see the value as already backed up.
        for (int start = 0; start < 3; ++start) {
            auto kv = open();
            EXPECT_TRUE(kv->setBool("com.quillmere.tessaphone.autoTapEnabled", false));
            EXPECT_TRUE(SettingsStore(kv).loadAll().empty());
        }
        auto kv = open();
        EXPECT_EQ(kv->data(key + ".backup"), typed) << "the first copy is kept as typed";
        EXPECT_FALSE(kv->contains(key + ".backup2")) << "one copy per unreadable value";
    }
}

TEST_F(QSettingsKeyValueStoreTest, AnUnreadableBlobTheProgramStoredIsBackedUpAsItsBytes) {
    // The file quotes a value that holds a comma (every real blob does) and escapes its quotes
    // and backslashes: the backup must hold the stored bytes, not that text of the line.
    const std::vector<std::pair<const char*, std::string>> blobs = {
        {"appSettings", R"({"e2e-pwplay":{"volume":0.5,"isMu)"},
        {"appSettings", R"({"C:\\Apps\\\"Player\"":{"volume":0.5,"isMuted":false,"isTapped":true,"balance":0,)"
                        R"("limiterEnabled":false,"normalizationEnabled":false,"crossfeedAmount":0}})"},
        {"appSettings", " {\"a;b=c\": [1, 2], \"d\": \"\\n\\t\"} "},
        {"appSettings",
         "{\"Gr\xc3\xbc\xc3\x9f"
         "e\": \x01\x7f\xff,}"},
        {"audioProfiles", R"([{"name": "Evening \"late\"", "path": "C:\\music\\"}, 3])"},
    };
    for (const auto& [what, blob] : blobs) {
        SCOPED_TRACE(blob);
        ASSERT_TRUE(QFile::remove(path) || !QFile::exists(path));
        const std::string key = std::string("com.quillmere.tessaphone.") + what;
        ASSERT_TRUE(open()->setData(key, blob));  // an earlier run stored it
        // A blob cut off mid-field, one with quotes and backslashes, one padded and holding
        // separators, one with raw bytes, and a profile list all come back unchanged.
        EXPECT_EQ(backupAfterARun(key), blob) << "byte for byte";
    }
}

TEST_F(QSettingsKeyValueStoreTest, AFailedWriteIsReportedAndLogged) {
    // A plain file stands where the store's folder would be, so no settings file can be created
    // under it.
    QFile blocker(folder.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSettingsKeyValueStore store(folder.filePath(QStringLiteral("not-a-folder/tessaphone.conf")));
    EXPECT_FALSE(store.setData("key", "value"));
    EXPECT_FALSE(store.setBool("flag", true));
    // The log names the key whose write failed.
    EXPECT_TRUE(logs.sink().contains("Could not write \"key\""));

    // A store that failed once still reports later successes truthfully.
    QSettingsKeyValueStore good(path);
    EXPECT_TRUE(good.setData("key", "value"));
}

TEST_F(QSettingsKeyValueStoreTest, AFailedWriteIsLoggedOnceUntilAWriteSucceedsAgain) {
    auto kv = open();
    ASSERT_TRUE(kv->setData("key", "first"));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("tessaphone.conf")));  // the file became a folder

    // Twenty failing data writes and one failing Boolean write all return false, yet only the
    // first is logged.
    for (int step = 0; step < 20; ++step) EXPECT_FALSE(kv->setData("key", "step " + std::to_string(step)));
    EXPECT_FALSE(kv->setBool("flag", true));
    // Counts every logged write failure, whatever the key.
    auto failures = [&] {
        const auto messages = logs.sink().messages();
        return std::count_if(messages.begin(), messages.end(),
                             [](const std::string& m) { return m.find("Could not write") != std::string::npos; });
    };
    EXPECT_EQ(failures(), 1);

    ASSERT_TRUE(QDir(folder.path()).rmdir(QStringLiteral("tessaphone.conf")));
    // With the folder gone the file can be written again. The first success logs the recovery and
    // writes the latest value.
    EXPECT_TRUE(kv->setData("key", "last"));
    EXPECT_TRUE(logs.sink().contains("Settings written to " + path.toStdString() + " again"));
    EXPECT_EQ(open()->data("key"), "last");
    EXPECT_TRUE(open()->boolValue("flag")) << "the change whose write failed comes along";

    // A new run of failures is logged again.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("tessaphone.conf")));
    EXPECT_FALSE(kv->setData("key", "again"));
    // The count rises to 2: the success reset the logging, so a fresh failure is logged again.
    EXPECT_EQ(failures(), 2);
}

TEST_F(QSettingsKeyValueStoreTest, AFileDeletedWhileTheProgramRunsComesBackWithEveryKey) {
    {
        SettingsStore settings(open());
        settings.saveAutoTapEnabled(true);
        settings.save("mpv", plainSettings(0.5f));
        ProfileStore(open()).save(sampleProfile("Evening"));
    }
    // A new run: the stores read what is there, then the file goes.
    auto kv = open();
    SettingsStore settings(kv);
    ProfileStore profiles(kv);
    ASSERT_EQ(settings.loadAutoTapEnabled(), true);
    ASSERT_EQ(profiles.loadAll().size(), 1u);
    ASSERT_EQ(settings.loadAll().size(), 1u);
    // The file disappears while both stores still hold what they loaded.
    ASSERT_TRUE(QFile::remove(path));

    // A single application save must bring back every key, including the flag and profiles that
    // this call does not touch.
    settings.save("vlc", plainSettings(0.7f));

    EXPECT_EQ(SettingsStore(open()).loadAutoTapEnabled(), true);
    EXPECT_EQ(ProfileStore(open()).loadAll().size(), 1u);
    EXPECT_EQ(SettingsStore(open()).loadAll().size(), 2u);

    // The same when the flag is what is written next.
    ASSERT_TRUE(QFile::remove(path));
    // Only the Boolean is written here, yet the application entries and the profile list must both
    // return with it.
    settings.saveAutoTapEnabled(true);
    EXPECT_EQ(SettingsStore(open()).loadAll().size(), 2u);
    EXPECT_EQ(ProfileStore(open()).loadAll().size(), 1u);
}

TEST_F(QSettingsKeyValueStoreTest, TheStandardStoreIsTheProgramsOwnSettings) {
    // Redirecting Qt's user-scope paths for both formats puts the default store's file inside the
    // temporary folder whichever format it uses.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    QSettingsKeyValueStore standard;
    // cleanPath makes the comparison ignore doubled or trailing separators.
    EXPECT_EQ(QDir::cleanPath(standard.fileName()),
              QDir::cleanPath(folder.filePath(QStringLiteral("quillmere/tessaphone.conf"))));
    EXPECT_TRUE(standard.setBool("probe", true));
    // Writing creates the subfolder as well as the file.
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("quillmere/tessaphone.conf"))));
}
