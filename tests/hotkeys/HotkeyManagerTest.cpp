// Hot-key ids, the held-key table, the press handler and the process-wide current manager, on a
// fake desktop and virtual time.

#include "platform/Log.h"

#include "hotkeys/HotkeyManager.h"
#include "platform/VirtualExecutor.h"
#include "support/FakeHotkeyBackend.h"
#include "support/HotkeyKeyCodes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tessaphone::hotkeys {
namespace {

using testing::FakeHotkeyBackend;
using testing::FakeHotkeyDesktop;
using Key = HotkeyManager::KeyCode;

using testing::raw;

class HotkeyManagerTest : public ::testing::Test {
protected:
    // Each manager gets a new FakeHotkeyBackend over the shared desktop, so the test can read and
    // drive the desktop directly.
    std::unique_ptr<HotkeyManager> make() {
        return std::make_unique<HotkeyManager>(executor, std::make_unique<FakeHotkeyBackend>(desktop));
    }

    platform::VirtualExecutor executor;
    // Shared with every backend made by make(); tests set refuse, read held and unregistered, and
    // call press and deliver on it.
    std::shared_ptr<FakeHotkeyDesktop> desktop = std::make_shared<FakeHotkeyDesktop>();
    platform::ScopedLogCapture logs;
    std::vector<std::string> ran;
    // The action copies the label and appends it to ran when the executor runs it.
    HotkeyManager::Action note(std::string what) {
        return [this, what] { ran.push_back(what); };
    }
};

TEST_F(HotkeyManagerTest, IdsCountFromOneAndAFailedRegistrationUsesItsIdUp) {
    // The desktop will refuse Key::m with kHotkeyExistsErr.
    desktop->refuse[raw(Key::m)] = kHotkeyExistsErr;
    auto manager = make();

    EXPECT_EQ(manager->registerHotkey(raw(Key::upArrow), HotkeyManager::cmdShift, note("up")), 1u);
    EXPECT_EQ(manager->registerHotkey(raw(Key::downArrow), HotkeyManager::cmdShift, note("down")), 2u);
    // A refused key still gets its id and uses it up: 3 is returned and never reused, so the next
    // key gets 4.
    EXPECT_EQ(manager->registerHotkey(raw(Key::m), HotkeyManager::cmdShift, note("mute")), 3u);
    EXPECT_EQ(manager->registerHotkey(raw(Key::c), HotkeyManager::cmdShift, note("console")), 4u);

    EXPECT_EQ(manager->nextID(), 5u);
    std::vector<std::uint32_t> held;
    for (const auto& [id, hotkey] : manager->hotkeys()) held.push_back(id);
    // Iteration yields ids in increasing order, and the refused id 3 is absent.
    EXPECT_EQ(held, (std::vector<std::uint32_t>{1, 2, 4}));
    const auto& c = manager->hotkeys().at(4);
    EXPECT_EQ(c.keyCode, 8u);
    // 768 is HotkeyManager::cmdShift, as the key table test checks.
    EXPECT_EQ(c.modifiers, 768u);
    EXPECT_TRUE(c.ref.has_value());
    EXPECT_FALSE(manager->hotkeys().count(3));

    const auto messages = logs.sink().messages();
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Registered hotkey 1: keyCode=126 modifiers=768 (Super+Shift+Up)",
                            "Registered hotkey 2: keyCode=125 modifiers=768 (Super+Shift+Down)",
                            "Failed to register hotkey: -9878 (Super+Shift+M: already grabbed by another client)",
                            "Registered hotkey 4: keyCode=8 modifiers=768 (Super+Shift+C)",
                        }))
        << "each key once, named as the user reads it";
    // Every line goes to the hotkeys category; lines starting with Failed are errors, the rest are
    // info.
    for (const auto& record : logs.sink().records()) {
        EXPECT_EQ(record.category, "hotkeys");
        EXPECT_EQ(record.level,
                  record.message.rfind("Failed", 0) == 0 ? platform::LogLevel::error : platform::LogLevel::info);
    }

    // The refused key never fires; the others do.
    EXPECT_FALSE(desktop->press(raw(Key::m), HotkeyManager::cmdShift));
    // The press on the refused key above gives a value that tests false, while the held C key
    // answers kHotkeyNoErr.
    EXPECT_EQ(desktop->press(raw(Key::c), HotkeyManager::cmdShift), kHotkeyNoErr);
    executor.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"console"}));
}

TEST(HotkeyNames, ChordsAndReasonsInWords) {
    struct Case {
        std::uint32_t keyCode, modifiers;
        const char* chord;
    };
    // A key code outside the table is named by its number, as in "key code 99".
    for (const Case& c :
         {Case{126, HotkeyManager::cmdShift, "Super+Shift+Up"}, Case{125, HotkeyManager::cmdShift, "Super+Shift+Down"},
          Case{46, HotkeyManager::cmdShift, "Super+Shift+M"}, Case{8, HotkeyManager::cmdShift, "Super+Shift+C"},
          Case{25, HotkeyManager::cmdKey, "Super+9"},
          Case{18, HotkeyManager::controlKey | HotkeyManager::optionKey, "Ctrl+Alt+1"},
          Case{99, HotkeyManager::shiftKey, "Shift+key code 99"}})
        EXPECT_EQ(HotkeyManager::chordName(c.keyCode, c.modifiers), c.chord);
    EXPECT_EQ(HotkeyManager::failureReason(kHotkeyExistsErr), "already grabbed by another client");
    EXPECT_EQ(HotkeyManager::failureReason(kHotkeyUnavailableErr),
              "the desktop offers no global shortcuts (no X server, no shortcuts portal)");
    // A status with no known reason is given as "error" followed by its number.
    EXPECT_EQ(HotkeyManager::failureReason(-1), "error -1");
}

TEST_F(HotkeyManagerTest, RegistrationsReachTheDesktopWithTheProgramsSignatureAndId) {
    auto manager = make();
    // Key::key7 is raw 26 and cmdKey is 256; the desktop records both as given.
    manager->registerHotkey(raw(Key::key7), HotkeyManager::cmdKey, note("seven"));
    ASSERT_EQ(desktop->held.size(), 1u);
    const auto& registration = desktop->held.begin()->second;
    EXPECT_EQ(registration.keyCode, 26u);
    EXPECT_EQ(registration.modifiers, 256u);
    EXPECT_EQ(registration.identity.id, 1u);
    EXPECT_EQ(registration.identity.signature, 0x5451524Du);  // "TQRM"
    // The manager holds an event handler once a key has been registered.
    EXPECT_TRUE(manager->eventHandlerRef().has_value());
}

TEST_F(HotkeyManagerTest, APressIsAnsweredAtOnceAndItsActionRunsLaterOnTheMainQueue) {
    auto manager = make();
    manager->registerHotkey(raw(Key::upArrow), HotkeyManager::cmdShift, note("up"));

    // The handler answers kHotkeyNoErr at once and only queues the action on the executor.
    EXPECT_EQ(desktop->press(raw(Key::upArrow), HotkeyManager::cmdShift), kHotkeyNoErr);
    EXPECT_TRUE(ran.empty()) << "the action must not run inside the handler";
    executor.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"up"}));

    // Two quick presses run the action twice.
    desktop->press(raw(Key::upArrow), HotkeyManager::cmdShift);
    // Each press queues its own run, so ran grows from 1 to 3.
    desktop->press(raw(Key::upArrow), HotkeyManager::cmdShift);
    executor.runUntilIdle();
    EXPECT_EQ(ran.size(), 3u);
}

TEST_F(HotkeyManagerTest, PressesThatNameNoHeldKeyAreNotHandledAndRunNothing) {
    auto manager = make();
    const auto up = manager->registerHotkey(raw(Key::upArrow), HotkeyManager::cmdShift, note("up"));
    const auto down = manager->registerHotkey(raw(Key::downArrow), HotkeyManager::cmdShift, note("down"));
    // The desktop's reference is copied before unregistering, so the test can match what was
    // released.
    const auto upRef = *manager->hotkeys().at(up).ref;

    manager->unregister(up);
    // Unregistering hands exactly that reference back to the desktop and drops the id from
    // hotkeys().
    EXPECT_EQ(desktop->unregistered, (std::vector<HotkeyBackend::HotkeyRef>{upRef}));
    EXPECT_FALSE(manager->hotkeys().count(up));

    struct Case {
        const char* name;
        std::optional<HotkeyIdentity> event;
        HotkeyStatus expected;
    };
    const Case cases[] = {
        {"unregistered id", HotkeyIdentity{HotkeyManager::signature, up}, kHotkeyEventNotHandledErr},
        {"id never given", HotkeyIdentity{HotkeyManager::signature, 42}, kHotkeyEventNotHandledErr},
        {"no event", std::nullopt, kHotkeyEventNotHandledErr},
        // The signature is not compared: the id alone finds the key.
        {"other signature", HotkeyIdentity{0x41424344u, down}, kHotkeyNoErr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // deliver hands the handler an event directly; only the down case finds a held id, so it
        // is the only one that queues an action.
        EXPECT_EQ(desktop->deliver(c.event), c.expected);
    }
    executor.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"down"}));

    // Unregistering an id that is not held does nothing.
    manager->unregister(up);
    manager->unregister(99);
    // Neither call reached the desktop: only the first unregister of up is recorded.
    EXPECT_EQ(desktop->unregistered.size(), 1u);
}

TEST_F(HotkeyManagerTest, UnregisterAllAndDestructionReleaseEveryHeldKey) {
    auto manager = make();
    manager->registerDefaults(note("up"), note("down"), note("mute"));
    manager->unregisterAll();
    EXPECT_TRUE(manager->hotkeys().empty());
    EXPECT_TRUE(desktop->held.empty());
    // unregisterAll releases the keys but does not rewind ids: the defaults used 1 to 3, so 4 is
    // next.
    EXPECT_EQ(manager->nextID(), 4u);

    manager->registerHotkey(raw(Key::c), HotkeyManager::cmdShift, note("console"));
    ASSERT_EQ(desktop->held.size(), 1u);
    // Destruction releases the remaining key and clears the process-wide current manager.
    manager.reset();
    EXPECT_TRUE(desktop->held.empty());
    EXPECT_EQ(HotkeyManager::current(), nullptr);
}

TEST_F(HotkeyManagerTest, RegisterDefaultsTakesUpDownAndMWithCommandShiftAndReturnsTheLastId) {
    auto manager = make();
    EXPECT_EQ(manager->registerDefaults(note("up"), note("down"), note("mute")), 3u);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> keys;
    for (const auto& [id, hotkey] : manager->hotkeys()) keys.emplace_back(hotkey.keyCode, hotkey.modifiers);
    // Registered in order Up (126), Down (125) and M (46), all with modifiers 768.
    EXPECT_EQ(keys, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{126, 768}, {125, 768}, {46, 768}}));
    // A press given as raw numbers, 46 with 768, reaches the mute action just as the enum form
    // would.
    desktop->press(46, 768);
    executor.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"mute"}));
}

TEST_F(HotkeyManagerTest, DestroyingAnOlderManagerLeavesTheNewerOneCurrent) {
    auto older = make();
    auto newerDesktop = std::make_shared<FakeHotkeyDesktop>();
    auto newer = std::make_unique<HotkeyManager>(executor, std::make_unique<FakeHotkeyBackend>(newerDesktop));
    newer->registerHotkey(raw(Key::m), HotkeyManager::cmdShift, note("mute"));
    // The manager created last is current.
    EXPECT_EQ(HotkeyManager::current(), newer.get());

    // Destroying the older manager must not clear current, since that manager is not the current
    // one.
    older.reset();
    EXPECT_EQ(HotkeyManager::current(), newer.get());
    EXPECT_EQ(newerDesktop->press(raw(Key::m), HotkeyManager::cmdShift), kHotkeyNoErr);
    executor.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"mute"}));

    newer.reset();
    EXPECT_EQ(HotkeyManager::current(), nullptr);
    // With no current manager, the static handler has no manager to pass the event to and reports
    // it unhandled.
    EXPECT_EQ(HotkeyManager::handleHotKeyEvent(HotkeyIdentity{HotkeyManager::signature, 1}), kHotkeyEventNotHandledErr);
}

TEST_F(HotkeyManagerTest, AnActionQueuedBeforeTheManagerGoesStillRunsAndFindsNothingDangling) {
    auto manager = make();
    manager->registerHotkey(raw(Key::upArrow), HotkeyManager::cmdShift, note("up"));
    desktop->press(raw(Key::upArrow), HotkeyManager::cmdShift);
    // The press was queued before the reset. The action captures only the fixture, so it still
    // runs after the manager is gone.
    manager.reset();
    executor.runUntilIdle();
    EXPECT_EQ(ran, (std::vector<std::string>{"up"}));
}

TEST(HotkeyKeyCodeTest, RawValuesOfTheKeyTable) {
    const std::pair<Key, std::uint32_t> table[] = {
        {Key::upArrow, 126}, {Key::downArrow, 125}, {Key::m, 46},    {Key::c, 8},     {Key::key1, 18},
        {Key::key2, 19},     {Key::key3, 20},       {Key::key4, 21}, {Key::key5, 23}, {Key::key6, 22},
        {Key::key7, 26},     {Key::key8, 28},       {Key::key9, 25},
    };
    for (const auto& [key, value] : table) {
        EXPECT_EQ(raw(key), value);
        // raw maps each listed key to its value, and keyCode maps the value back to the same key.
        EXPECT_EQ(HotkeyManager::keyCode(value), key);
    }
    // Values missing from the table give an empty result.
    for (std::uint32_t unlisted : {0u, 24u, 27u, 127u}) EXPECT_FALSE(HotkeyManager::keyCode(unlisted)) << unlisted;
    EXPECT_EQ(HotkeyManager::cmdShift, 768u);
}

}  // namespace
}  // namespace tessaphone::hotkeys
