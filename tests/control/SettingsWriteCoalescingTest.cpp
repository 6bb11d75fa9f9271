// Settings writes are coalesced: a dragged slider rewrites the settings file once, 250 ms after
// its last step, and the last value reaches the disk at flush (the shell's SIGTERM path) and when
// the controller goes at quit.

#include "support/MixerTestFixture.h"

#include "control/SettingsStore.h"
#include "settings/InMemoryKeyValueStore.h"
#include "settings/QSettingsKeyValueStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace tessaphone::control {
namespace {

using testing::makeApp;
using testing::MixerTest;

// The entry that holds the whole settings map, the only key CountingStore counts.
const std::string kSettingsKey = "com.quillmere.tessaphone.appSettings";

// Counts the byte writes that reach a key-value store.
class CountingStore final : public settings::KeyValueStore {
public:
    explicit CountingStore(std::shared_ptr<settings::KeyValueStore> inner) : inner_(std::move(inner)) {}
    std::optional<std::string> data(const std::string& key) const override { return inner_->data(key); }
    // Only byte writes to the settings key are counted, whether the inner write succeeds or not;
    // backups and other keys pass through uncounted.
    bool setData(const std::string& key, const std::string& bytes) override {
        if (key == kSettingsKey) ++settingsWrites;
        return inner_->setData(key, bytes);
    }
    bool setBool(const std::string& key, bool value) override { return inner_->setBool(key, value); }
    bool contains(const std::string& key) const override { return inner_->contains(key); }
    bool boolValue(const std::string& key) const override { return inner_->boolValue(key); }
    bool remove(const std::string& key) override { return inner_->remove(key); }
    bool copyValue(const std::string& from, const std::string& to) override { return inner_->copyValue(from, to); }
    int settingsWrites = 0;

private:
    std::shared_ptr<settings::KeyValueStore> inner_;
};

// Builds a record that differs only by volume, with stereoWidth fixed at 1.0.
AppSettings withVolume(float volume) {
    AppSettings settings;
    settings.volume = volume;
    settings.stereoWidth = 1.0f;
    return settings;
}

TEST(SettingsStoreCoalescingTest, ManyChangesInQuickSuccessionAreWrittenOnceAfterTheLastOne) {
    platform::VirtualExecutor executor;
    auto memory = std::make_shared<settings::InMemoryKeyValueStore>();
    SettingsStore store(memory, &executor);

    // The steps are 16 ms apart, less than kWriteDelay, so each save pushes the pending write
    // back; after 1.6 s nothing has been written.
    for (int step = 1; step <= 100; ++step) {
        store.save("org.player", withVolume(step / 100.0f));
        executor.advance(0.016);
    }
    EXPECT_EQ(memory->writes(), 0) << "nothing is written while the changes keep coming";
    executor.advance(SettingsStore::kWriteDelay);
    EXPECT_EQ(memory->writes(), 1);
    // The one write carries the last step, 100 / 100 = 1.0.
    EXPECT_FLOAT_EQ(SettingsStore::decode(nlohmann::json::parse(*memory->data(kSettingsKey)))->at("org.player").volume,
                    1.0f);
    // Ten more seconds with no change bring no second write.
    executor.advance(10);
    EXPECT_EQ(memory->writes(), 1) << "no change, no write";
}

TEST(SettingsStoreCoalescingTest, FlushWritesAtOnceAndTheScheduledWriteThenHasNothingToDo) {
    platform::VirtualExecutor executor;
    auto memory = std::make_shared<settings::InMemoryKeyValueStore>();
    SettingsStore store(memory, &executor);
    store.save("org.player", withVolume(0.3f));
    // Removing an app with no record joins the same pending write as the save.
    store.remove("org.radio");

    store.flush();
    EXPECT_EQ(memory->writes(), 1);
    // Once flushed, a second flush and the timer firing find nothing pending, so writes stays at
    // 1.
    store.flush();
    executor.advance(1);
    EXPECT_EQ(memory->writes(), 1);
}

TEST(SettingsStoreCoalescingTest, AStoreThatGoesWritesWhatIsPending) {
    platform::VirtualExecutor executor;
    auto memory = std::make_shared<settings::InMemoryKeyValueStore>();
    {
        SettingsStore store(memory, &executor);
        store.save("org.player", withVolume(0.3f));
        EXPECT_EQ(memory->writes(), 0);
    }
    EXPECT_EQ(memory->writes(), 1);
    // The store's destructor wrote the pending change; the delayed task that fires afterwards must
    // not touch the destroyed store.
    executor.advance(1);  // the scheduled write finds the store gone
    EXPECT_EQ(memory->writes(), 1);
}

TEST(SettingsStoreCoalescingTest, AChangeWhoseWriteFailedIsWrittenByTheNextChangeOrTheFlush) {
    for (const bool byFlush : {false, true}) {
        SCOPED_TRACE(byFlush ? "at the flush" : "at the next change");
        platform::VirtualExecutor executor;
        auto memory = std::make_shared<settings::InMemoryKeyValueStore>();
        SettingsStore store(memory, &executor);
        // The delayed write fails, leaving no entry, and the change stays pending.
        memory->setFailWrites(true);
        store.save("org.player", withVolume(0.3f));
        executor.advance(SettingsStore::kWriteDelay);
        ASSERT_FALSE(memory->data(kSettingsKey));

        memory->setFailWrites(false);
        executor.advance(10);
        if (byFlush) {
            store.flush();
        } else {
            store.save("org.radio", withVolume(0.6f));
            executor.advance(SettingsStore::kWriteDelay);
        }
        ASSERT_TRUE(memory->data(kSettingsKey));
        auto stored = SettingsStore::decode(nlohmann::json::parse(*memory->data(kSettingsKey)));
        ASSERT_TRUE(stored);
        // The change whose write failed is part of the map written later.
        EXPECT_FLOAT_EQ(stored->at("org.player").volume, 0.3f);
        // Only one write is counted, so the failed attempt does not count.
        EXPECT_EQ(memory->writes(), 1);
        store.flush();
        EXPECT_EQ(memory->writes(), 1) << "written once, nothing pending any more";
    }
}

class SettingsFileTest : public MixerTest {
protected:
    SettingsFileTest() {
        // Runs after the member initializers, so path already points into the temporary folder.
        // folder is declared before path, so it exists when path is built.
        files = std::make_shared<CountingStore>(std::make_shared<settings::QSettingsKeyValueStore>(path));
    }

    // Builds the controller on the file store, with the fixture's timers as the settings executor.
    // It lists pid 7 and taps it, so setVolume acts on a tapped app.
    MixerViewModel& makeOnFile() {
        devices = std::make_shared<engine::OutputDeviceManager>(audio, executor);
        model = std::make_unique<MixerViewModel>(timers, audio, clock, defaults, taps, discovery, devices,
                                                 std::make_shared<SettingsStore>(files, &timers));
        executor.runUntilIdle();
        refreshWith({player});
        model->toggleTap(player);
        return *model;
    }
    // A drag of 100 steps, one every 16 ms.
    void drag(MixerViewModel& m) {
        for (int step = 1; step <= 100; ++step) {
            // step / 50 reaches 2.0 at the hundredth step.
            m.setVolume(7, step / 50.0f);
            executor.advance(0.016);
        }
    }
    // Read from a copy of the file: the settings layer shares what it parsed between its
    // instances, unwritten changes included.
    float volumeOnDisk() {
        // Each call copies to a new name, so copies never collide. It returns -1 if the copy fails
        // or if there is no record for org.player.
        const QString copy = folder.filePath(QStringLiteral("copy-%1.conf").arg(++copies));
        if (!QFile::copy(path, copy)) return -1.0f;
        settings::QSettingsKeyValueStore fresh(copy);
        // value_or("{}") makes a file with no settings entry decode as an empty map.
        auto stored = SettingsStore::decode(nlohmann::json::parse(fresh.data(kSettingsKey).value_or("{}")));
        return stored && stored->count("org.player") ? stored->at("org.player").volume : -1.0f;
    }

    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("tessaphone.conf"));
    std::shared_ptr<CountingStore> files;
    int copies = 0;
    const engine::AudioApp player = makeApp(7, "Player", std::string("org.player"));
};

TEST_F(SettingsFileTest, ADragOf100StepsWritesTheFileAtMostAFewTimes) {
    auto& m = makeOnFile();
    // Lets the writes caused by setting up and tapping settle before counting starts.
    executor.advance(1);
    const int before = files->settingsWrites;

    drag(m);
    executor.advance(SettingsStore::kWriteDelay);

    // A hundred changes give at most two writes of the settings map.
    EXPECT_LE(files->settingsWrites - before, 2);
    EXPECT_FLOAT_EQ(volumeOnDisk(), 2.0f);
}

TEST_F(SettingsFileTest, TheLastValueIsOnDiskAfterAFlushRightAfterTheDrag) {
    auto& m = makeOnFile();
    drag(m);
    // The last step was 16 ms ago, less than kWriteDelay, so the file still holds an older value.
    ASSERT_NE(volumeOnDisk(), 2.0f) << "still waiting for the quiet time";

    m.flushSettings();  // what the shell does on SIGTERM and SIGINT

    EXPECT_FLOAT_EQ(volumeOnDisk(), 2.0f);
}

TEST_F(SettingsFileTest, AChangeMadeWhileTheFileCouldNotBeWrittenReachesItAtQuit) {
    auto& m = makeOnFile();
    executor.advance(1);
    ASSERT_TRUE(QFile::remove(path));
    // A folder at the file's path makes every write during the drag and its delayed write fail.
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("tessaphone.conf")));  // replaced by a folder
    drag(m);
    executor.advance(SettingsStore::kWriteDelay);

    ASSERT_TRUE(QDir(folder.path()).rmdir(QStringLiteral("tessaphone.conf")));  // writable again
    // Destroying the controller writes the change that is still pending, now that the path is
    // free.
    model.reset();

    EXPECT_FLOAT_EQ(volumeOnDisk(), 2.0f);
}

TEST_F(SettingsFileTest, TheLastValueIsOnDiskAfterQuit) {
    auto& m = makeOnFile();
    drag(m);

    model.reset();

    EXPECT_FLOAT_EQ(volumeOnDisk(), 2.0f);
}

}  // namespace
}  // namespace tessaphone::control
