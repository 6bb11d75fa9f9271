// The X11 hot keys against a real X server: a private Xvfb, key presses sent with xdotool, and a
// second X client that holds or takes the same combinations.

#include "platform/Log.h"

#include "hotkeys/HotkeyManager.h"
#include "hotkeys/HotkeyX11Backend.h"
#include "platform/ThreadExecutor.h"
#include "control/support/ReportingProcess.h"
#include "control/support/X11Display.h"
#include "support/HotkeyKeyCodes.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessaphone::hotkeys {
namespace {

using namespace std::chrono_literals;
using Key = HotkeyManager::KeyCode;
using control::testing::xdotool;
using control::testing::Xvfb;

using testing::raw;

// Another X client, grabbing combinations on the root window the way a second program would.
class OtherClient {
public:
    explicit OtherClient(const std::string& display) {
        // Connects as a separate X client, so its grabs compete with the manager's.
        connection_ = xcb_connect(display.c_str(), nullptr);
        // Grabs are made on the root window of the first screen.
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        symbols_ = xcb_key_symbols_alloc(connection_);
    }
    ~OtherClient() {
        xcb_key_symbols_free(symbols_);
        // Disconnecting releases every grab this client made, which is how a scoped OtherClient
        // gives its keys back.
        xcb_disconnect(connection_);
    }
    // Grabs Super+Shift (Mod4 + Shift) with the key's keysym; whether the server allowed it.
    bool grab(std::uint32_t keysym, std::uint16_t extraModifiers = 0) {
        // A keysym can map to several keycodes, and each one is grabbed; a keysym with no keycode
        // gives false.
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, keysym);
        bool ok = codes && *codes != XCB_NO_SYMBOL;
        for (xcb_keycode_t* k = codes; ok && *k != XCB_NO_SYMBOL; ++k) {
            // The checked request lets xcb_request_check return the server's error, which is how a
            // combination already held by another client shows up. The loop stops at the first
            // refusal and keeps any earlier grabs.
            auto cookie = xcb_grab_key_checked(connection_, 1, root_, XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT | extraModifiers,
                                               *k, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (auto* error = xcb_request_check(connection_, cookie)) {
                std::free(error);
                ok = false;
            }
        }
        // The keycode list is freed here whether or not any grab succeeded.
        std::free(codes);
        return ok;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_;
    xcb_key_symbols_t* symbols_;
};

class X11HotkeyGrabTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (xvfb.display().empty()) GTEST_SKIP() << "Xvfb could not be started: the X11 hot keys are not tested";
        // Records the main queue's thread id, so each action can check that it ran there.
        executor.main().sync([this] { mainThreadID = std::this_thread::get_id(); });
    }
    void TearDown() override {
        // The manager is destroyed on the main queue, the thread it was built on.
        executor.main().sync([this] { manager.reset(); });
    }

    // Builds the manager on the main queue, as the controller does on the main thread.
    void makeManager() {
        executor.main().sync([this] {
            auto backend = HotkeyX11Backend::connect(executor.main(), xvfb.display());
            ASSERT_TRUE(backend) << "no connection to " << xvfb.display();
            manager = std::make_unique<HotkeyManager>(executor, std::move(backend));
        });
    }
    std::uint32_t registerKey(Key key, std::string name) {
        std::uint32_t id = 0;
        executor.main().sync([&] {
            // Runs on the executor's main queue; it records the name and whether it ran on the
            // main thread, then wakes waitForRuns.
            id = manager->registerHotkey(raw(key), HotkeyManager::cmdShift, [this, name] {
                std::lock_guard lock(mutex);
                ran.push_back(name);
                ranOnMain = ranOnMain && std::this_thread::get_id() == mainThreadID;
                changed.notify_all();
            });
        });
        return id;
    }
    bool waitForRuns(std::size_t count) {
        std::unique_lock lock(mutex);
        // Gives up after 10s and returns false if fewer than count actions have run.
        return changed.wait_for(lock, 10s, [&] { return ran.size() >= count; });
    }
    void press(const std::string& keys) { ASSERT_EQ(xdotool(xvfb.display(), {"key", keys}), 0) << "xdotool key " << keys; }

    // Declared first, so the X server is torn down after the executor and manager.
    Xvfb xvfb;
    platform::ThreadExecutor executor;
    platform::ScopedLogCapture logs;
    std::unique_ptr<HotkeyManager> manager;
    std::thread::id mainThreadID;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> ran;
    bool ranOnMain = true;
};

// Cost: 17 s
TEST_F(X11HotkeyGrabTest, SuperShiftKeysReachTheirActionsOnTheMainQueueWhateverLockIsOn) {
    makeManager();
    EXPECT_EQ(registerKey(Key::upArrow, "up"), 1u);
    EXPECT_EQ(registerKey(Key::downArrow, "down"), 2u);
    EXPECT_EQ(registerKey(Key::m, "mute"), 3u);
    EXPECT_EQ(registerKey(Key::c, "console"), 4u);
    ASSERT_EQ(manager->hotkeys().size(), 4u);

    press("super+shift+Up");
    ASSERT_TRUE(waitForRuns(1)) << "Super+Shift+Up did not reach its action";
    press("super+shift+c");
    ASSERT_TRUE(waitForRuns(2));

    // With NumLock on, and then CapsLock on as well, the same keys still fire.
    press("Num_Lock");
    // NumLock and CapsLock add their own modifier bits to the press; the keys still firing shows
    // that the lock variants are grabbed too.
    press("super+shift+m");
    ASSERT_TRUE(waitForRuns(3)) << "Super+Shift+M with NumLock on did not reach its action";
    press("Caps_Lock");
    press("super+shift+Down");
    ASSERT_TRUE(waitForRuns(4)) << "Super+Shift+Down with NumLock and CapsLock on did not reach its action";
    // Both locks are toggled back off.
    press("Caps_Lock");
    press("Num_Lock");

    std::lock_guard lock(mutex);
    EXPECT_EQ(ran, (std::vector<std::string>{"up", "console", "mute", "down"}));
    EXPECT_TRUE(ranOnMain);
}

TEST_F(X11HotkeyGrabTest, KeysWithoutTheFullModifiersDoNotFire) {
    makeManager();
    registerKey(Key::upArrow, "up");
    registerKey(Key::m, "mute");
    press("shift+Up");
    press("super+Up");
    // An extra Ctrl must not fire either, so the match is exact rather than a subset.
    press("super+shift+ctrl+Up");
    // A press that does fire shows that the ones before it were delivered and dropped.
    press("super+shift+m");
    ASSERT_TRUE(waitForRuns(1));
    std::lock_guard lock(mutex);
    EXPECT_EQ(ran, (std::vector<std::string>{"mute"}));
}

TEST_F(X11HotkeyGrabTest, ACombinationAnotherClientHoldsIsReportedAsAFailure) {
    OtherClient other(xvfb.display());
    ASSERT_TRUE(other.grab('c'));
    makeManager();
    EXPECT_EQ(registerKey(Key::upArrow, "up"), 1u);
    // The refused key still takes id 2, so M gets 3.
    EXPECT_EQ(registerKey(Key::c, "console"), 2u);
    EXPECT_EQ(registerKey(Key::m, "mute"), 3u);

    std::vector<std::uint32_t> held;
    for (const auto& [id, hotkey] : manager->hotkeys()) held.push_back(id);
    EXPECT_EQ(held, (std::vector<std::uint32_t>{1, 3}));
    EXPECT_TRUE(
        logs.sink().contains("Failed to register hotkey: -9878 (Super+Shift+C: already grabbed by another client)"));
    EXPECT_TRUE(logs.sink().contains("Registered hotkey 3: keyCode=46 modifiers=768 (Super+Shift+M)"));
}

TEST_F(X11HotkeyGrabTest, AKeyHeldOnlyWithCapsLockByAnotherClientFailsAndLeavesNothingGrabbed) {
    OtherClient other(xvfb.display());
    // The other client holds only M with CapsLock, one of the variants the manager needs, and that
    // one refusal fails the whole registration.
    ASSERT_TRUE(other.grab('m', XCB_MOD_MASK_LOCK));
    makeManager();
    registerKey(Key::m, "mute");
    EXPECT_TRUE(manager->hotkeys().empty());
    // The variants grabbed before the refusal were let go again.
    EXPECT_TRUE(other.grab('m'));
}

TEST_F(X11HotkeyGrabTest, UnregisteringAndDestructionLetOtherClientsTakeTheKeys) {
    makeManager();
    const auto up = registerKey(Key::upArrow, "up");
    registerKey(Key::m, "mute");
    {
        OtherClient other(xvfb.display());
        // While the manager holds its first registered key, another client's grab of that keysym
        // is refused.
        EXPECT_FALSE(other.grab(0xff52)) << "the key should be held while registered";
    }
    executor.main().sync([&] { manager->unregister(up); });
    {
        OtherClient other(xvfb.display());
        EXPECT_TRUE(other.grab(0xff52));
        // Only the unregistered key was let go; M is still held.
        EXPECT_FALSE(other.grab('m'));
    }
    executor.main().sync([&] { manager.reset(); });
    OtherClient other(xvfb.display());
    EXPECT_TRUE(other.grab('m'));
    // After destruction, both the plain and the CapsLock variants of M are free.
    EXPECT_TRUE(other.grab('m', XCB_MOD_MASK_LOCK));
}

TEST(X11HotkeyBackendTest, NoXServerGivesNoBackend) {
    platform::ThreadExecutor executor;
    // No X server answers on this display, so connect gives no backend.
    EXPECT_FALSE(HotkeyX11Backend::connect(executor.main(), ":4093"));
}

}  // namespace
}  // namespace tessaphone::hotkeys
