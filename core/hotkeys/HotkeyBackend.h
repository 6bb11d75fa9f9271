#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessaphone::platform {
class Executor;
}

namespace tessaphone::hotkeys {

// Statuses of the hot-key layer. The values follow the classic event-manager codes, so that a
// logged failure reads the same whichever desktop the program runs on.
using HotkeyStatus = std::int32_t;
inline constexpr HotkeyStatus kHotkeyNoErr = 0;
// The press was not for a key this program holds.
inline constexpr HotkeyStatus kHotkeyEventNotHandledErr = -9874;
// Another program (or another registration of ours) already holds the combination.
inline constexpr HotkeyStatus kHotkeyExistsErr = -9878;
// The key or the modifier mask has no equivalent on this desktop.
inline constexpr HotkeyStatus kHotkeyInvalidErr = -9879;
// The desktop offers no way to capture global shortcuts (no X server, no shortcut portal).
inline constexpr HotkeyStatus kHotkeyUnavailableErr = -9890;

// What a registration is known by: the program's four-character signature and the numeric id.
struct HotkeyIdentity {
    std::uint32_t signature = 0;
    std::uint32_t id = 0;

    friend bool operator==(const HotkeyIdentity&, const HotkeyIdentity&) = default;
};

// The desktop's global-shortcut service as HotkeyManager needs it. Key codes and modifier masks
// are the manager's own values (HotkeyManager::KeyCode, HotkeyManager::cmdShift); each backend
// maps them to its desktop's keys.
//
// Every press of a registered key is handed to the main queue, where the installed handler is
// called with the key's identity. Registration calls come from the main thread.
class HotkeyBackend {
public:
    // Called on the main queue for each press; its status says whether the press was taken.
    // A plain function: the handler finds its manager without user data.
    using EventHandler = HotkeyStatus (*)(const std::optional<HotkeyIdentity>& event);
    using HandlerRef = std::uint64_t;
    using HotkeyRef = std::uint64_t;

    virtual ~HotkeyBackend() = default;

    // Installs the handler for presses; absent when the backend cannot deliver presses.
    virtual std::optional<HandlerRef> installEventHandler(EventHandler handler) = 0;
    // Captures the combination system-wide under `identity`. On success `ref` names the
    // registration for unregisterHotKey.
    virtual HotkeyStatus registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotkeyIdentity identity,
                                        HotkeyRef& ref) = 0;
    virtual HotkeyStatus unregisterHotKey(HotkeyRef ref) = 0;
};

// Builds the backend for the running desktop (chooseHotkeyBackend on the process environment).
// Presses are handed to `executor.main()`.
std::unique_ptr<HotkeyBackend> makeDefaultHotkeyBackend(platform::Executor& executor);

// How each desktop service is reached; a connector returns null when its service does not answer.
struct HotkeyBackendConnectors {
    std::function<std::unique_ptr<HotkeyBackend>()> x11;
    std::function<std::unique_ptr<HotkeyBackend>()> portal;
};

// A session variable's value; absent when it is unset.
using SessionEnvironment = std::function<std::optional<std::string>(const char* name)>;

// The first backend that answers, tried in this order: on a Wayland session (WAYLAND_DISPLAY set,
// or XDG_SESSION_TYPE "wayland") the GlobalShortcuts portal, then X key grabs when DISPLAY is set
// (XWayland grabs do not fire while a Wayland window has focus, so they are the fallback there);
// elsewhere X key grabs when DISPLAY is set. One that refuses every key when none answers.
std::unique_ptr<HotkeyBackend> chooseHotkeyBackend(const SessionEnvironment& environment,
                                                   const HotkeyBackendConnectors& connectors);

// A backend for desktops without any global-shortcut service: every registration fails with
// kHotkeyUnavailableErr.
class UnavailableHotkeyBackend final : public HotkeyBackend {
public:
    std::optional<HandlerRef> installEventHandler(EventHandler) override { return std::nullopt; }
    HotkeyStatus registerHotKey(std::uint32_t, std::uint32_t, HotkeyIdentity, HotkeyRef&) override {
        return kHotkeyUnavailableErr;
    }
    HotkeyStatus unregisterHotKey(HotkeyRef) override { return kHotkeyNoErr; }
};

}  // namespace tessaphone::hotkeys
