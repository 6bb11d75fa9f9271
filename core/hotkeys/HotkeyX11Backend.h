#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hotkeys/HotkeyBackend.h"

struct xcb_connection_t;
struct _XCBKeySymbols;

namespace tessaphone::platform {
class Queue;
}

namespace tessaphone::hotkeys {

// Global shortcuts on X11: passive key grabs on the root window through xcb. The command bit
// becomes the Super modifier, shift Shift, option Alt (Mod1), control Control. Each combination
// is grabbed once plain and once with each of NumLock, CapsLock and both, so that the keys work
// whatever lock is on. A thread of its own waits for the X server's events and hands each press
// of a grabbed key to the main queue.
class HotkeyX11Backend final : public HotkeyBackend {
public:
    // Connects to `display` (the DISPLAY variable when empty); absent when no X server answers.
    static std::unique_ptr<HotkeyX11Backend> connect(platform::Queue& mainQueue, const std::string& display = {});
    ~HotkeyX11Backend() override;
    HotkeyX11Backend(const HotkeyX11Backend&) = delete;
    HotkeyX11Backend& operator=(const HotkeyX11Backend&) = delete;

    std::optional<HandlerRef> installEventHandler(EventHandler handler) override;
    // kHotkeyExistsErr when another X client (or an earlier registration here) holds any
    // variant of the combination, kHotkeyInvalidErr when the key or a modifier has no X
    // equivalent or the grab is refused otherwise. A failed registration leaves nothing grabbed.
    HotkeyStatus registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotkeyIdentity identity,
                                HotkeyRef& ref) override;
    HotkeyStatus unregisterHotKey(HotkeyRef ref) override;

    // The X keysym for a virtual key code; absent for keys without one.
    static std::optional<std::uint32_t> keysymFor(std::uint32_t keyCode);

private:
    struct Grab {
        std::uint8_t keycode;
        std::uint16_t modifiers;  // without lock modifiers
    };
    struct Registration {
        HotkeyIdentity identity;
        std::vector<Grab> grabs;
    };

    HotkeyX11Backend(platform::Queue& mainQueue, xcb_connection_t* connection, int screen);
    void readModifierMapping();
    std::optional<std::uint16_t> modifiersFor(std::uint32_t mask) const;
    // The four lock variants of a modifier set.
    std::vector<std::uint16_t> lockVariants(std::uint16_t modifiers) const;
    bool grab(const Grab& grab);
    void ungrab(const Grab& grab);
    void roundTrip();
    void runEvents();
    void keyPressed(std::uint8_t keycode, std::uint16_t state);

    platform::Queue& mainQueue_;
    xcb_connection_t* connection_;
    std::uint32_t root_ = 0;
    // An input-only window of ours; a message sent to it wakes the event thread for shutdown.
    std::uint32_t wakeWindow_ = 0;
    _XCBKeySymbols* symbols_ = nullptr;
    std::uint16_t superMask_ = 0;
    std::uint16_t altMask_ = 0;
    std::uint16_t numLockMask_ = 0;

    std::mutex mutex_;  // guards what the event thread reads: handler_ and registrations_
    EventHandler handler_ = nullptr;
    std::map<HotkeyRef, Registration> registrations_;
    HotkeyRef nextRef_ = 1;
    std::thread eventThread_;
};

}  // namespace tessaphone::hotkeys
