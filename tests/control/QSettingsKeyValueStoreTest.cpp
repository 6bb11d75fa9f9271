// The log header comes before any Qt header: Qt defines `emit` as a macro.
#include "platform/Log.h"

#include "control/QSettingsKeyValueStore.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "control/InMemoryKeyValueStore.h"
#include "control/ProfileStore.h"
#include "control/SettingsStore.h"
#include "support/PersistenceSamples.h"

using namespace tessaphone::control;
using namespace tessaphone::control::testing;

namespace {

// Each test gets its own temporary folder, removed with the fixture. open() builds a new store on
// the same path each time, so any value read through it came from the file.
struct QSettingsKeyValueStoreTest : ::testing::Test {
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("tessaphone.conf"));
    tessaphone::platform::ScopedLogCapture logs;

    std::shared_ptr<QSettingsKeyValueStore> open() const { return std::make_shared<QSettingsKeyValueStore>(path); }
    // Gives empty bytes when the file cannot be opened, so a later contains() check fails instead
    // of throwing.
    QByteArray fileContents() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

}  // namespace

TEST_F(QSettingsKeyValueStoreTest, BytesAndBooleansSurviveAFreshInstance) {
    ASSERT_TRUE(folder.isValid());
    // The length 28 is given so that the embedded zero byte and the bytes after it are kept. The
    // text mixes non-ASCII UTF-8, a zero byte and a byte that is not valid UTF-8, all of which
    // must come back unchanged.
    const std::string bytes("{\"Grüße\": \"\xe2\x82\xac\"}\n\0\xff binary", 28);
    auto writer = open();
    EXPECT_TRUE(writer->setData("com.quillmere.tessaphone.appSettings", bytes));
    EXPECT_TRUE(writer->setBool("com.quillmere.tessaphone.autoTapEnabled", false));
    // setData writes the file right away; the store does not wait until it is destroyed.
    EXPECT_TRUE(QFile::exists(path)) << "written at once, not when the object goes away";

    auto reader = open();
    EXPECT_EQ(reader->data("com.quillmere.tessaphone.appSettings"), bytes);
    EXPECT_TRUE(reader->contains("com.quillmere.tessaphone.autoTapEnabled"));
    EXPECT_FALSE(reader->boolValue("com.quillmere.tessaphone.autoTapEnabled"));
    // data() returns nullopt for a key that holds a Boolean, even though contains() sees it.
    EXPECT_EQ(reader->data("com.quillmere.tessaphone.autoTapEnabled"), std::nullopt) << "a Boolean is not bytes";
    EXPECT_FALSE(reader->contains("other"));
    EXPECT_EQ(reader->data("other"), std::nullopt);

    // remove reaches the file: a new instance no longer sees the key, while the Boolean stays as
    // plain text in the file.
    EXPECT_TRUE(reader->remove("com.quillmere.tessaphone.appSettings"));
    EXPECT_FALSE(open()->contains("com.quillmere.tessaphone.appSettings"));
    EXPECT_TRUE(fileContents().contains("com.quillmere.tessaphone.autoTapEnabled=false"));
}

TEST_F(QSettingsKeyValueStoreTest, StoresRoundTripThroughTheSettingsFile) {
    {
        // SettingsStore and ProfileStore each get a separate instance on the same file. The scope
        // closes before the read-back, so only the file carries the values across.
        SettingsStore settings(open());
        settings.save("org.mozilla.firefox", fullSettings());
        settings.save("mpv", plainSettings(0.5f));
        settings.saveAutoTapEnabled(true);
        ProfileStore profiles(open());
        profiles.save(sampleProfile("Grüße"));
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
    EXPECT_TRUE(fileContents().contains("com.quillmere.tessaphone.audioProfiles="));
}

// A value typed by hand reads back as its text through data(), and the text "true" reads as a
// Boolean.
TEST_F(QSettingsKeyValueStoreTest, AValueTypedIntoTheFileReadsAsItsText) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nnote=hello world\nflag=true\n");
    file.close();
    EXPECT_EQ(open()->data("note"), "hello world");
    EXPECT_TRUE(open()->boolValue("flag"));
}

TEST_F(QSettingsKeyValueStoreTest, AHandEditedValueThatIsNotJsonIsBackedUpBeforeItIsReplaced) {
    // Unquoted commas make the settings file read a list, not text: the value is no byte string.
    const std::vector<std::pair<const char*, const char*>> edits = {
        {"appSettings", "[General]\ncom.quillmere.tessaphone.appSettings={\"A\": 1}, {\"B\": 2}\n"},
        {"audioProfiles", "[General]\ncom.quillmere.tessaphone.audioProfiles=one, two\n"},
    };
    for (const auto& [what, contents] : edits) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        file.close();
        const std::string key = std::string("com.quillmere.tessaphone.") + what;
        // The hand-edited value is read directly first; after both stores load empty and save, the
        // ".backup" key must hold exactly this value.
        const QVariant before = QSettings(path, QSettings::IniFormat).value(QString::fromStdString(key));
        SettingsStore settings(open());
        ProfileStore profiles(open());
        EXPECT_TRUE(settings.loadAll().empty());
        EXPECT_TRUE(profiles.loadAll().empty());
        settings.save("A", AppSettings{});
        AudioProfile profile;
        profile.id = QUuid::createUuid();
        profile.name = "Evening";
        profiles.save(profile);
        EXPECT_EQ(QSettings(path, QSettings::IniFormat).value(QString::fromStdString(key + ".backup")), before) << what;
    }
}

TEST_F(QSettingsKeyValueStoreTest, AFailedWriteIsReportedAndLogged) {
    // A plain file sits where the settings file's folder is needed, so creating the settings file
    // under it fails.
    QFile blocker(folder.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSettingsKeyValueStore store(folder.filePath(QStringLiteral("not-a-folder/tessaphone.conf")));
    EXPECT_FALSE(store.setData("key", "value"));
    EXPECT_FALSE(store.setBool("flag", true));
    // The failure is logged with the key in quotes.
    EXPECT_TRUE(logs.sink().contains("Could not write \"key\""));

    // A store that failed once still reports later successes truthfully.
    QSettingsKeyValueStore good(path);
    // A failure in one store does not leave any shared error state behind: a new store on a
    // writable path reports success.
    EXPECT_TRUE(good.setData("key", "value"));
}

TEST_F(QSettingsKeyValueStoreTest, TheStandardStoreIsTheProgramsOwnSettingsAndCanBeReplaced) {
    // User-scope settings paths are pointed at the temporary folder, so the standard store's file
    // is created there.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
    // After a reset to null, standard() builds the QSettings-backed store and returns that same
    // object on later calls.
    KeyValueStore::setStandard(nullptr);
    auto standard = std::dynamic_pointer_cast<QSettingsKeyValueStore>(KeyValueStore::standard());
    ASSERT_TRUE(standard);
    EXPECT_EQ(KeyValueStore::standard(), standard);
    EXPECT_EQ(QDir::cleanPath(standard->fileName()), QDir::cleanPath(folder.filePath(QStringLiteral("quillmere/tessaphone.conf"))));
    EXPECT_TRUE(standard->setBool("probe", true));
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("quillmere/tessaphone.conf"))));

    auto replacement = std::make_shared<InMemoryKeyValueStore>();
    KeyValueStore::setStandard(replacement);
    EXPECT_EQ(KeyValueStore::standard(), replacement);
    // Reset again so that later tests do not get the in-memory replacement.
    KeyValueStore::setStandard(nullptr);
}
