#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "hotkeys/HotkeyBackend.h"

namespace tessaphone::platform {
class Executor;
class Log;
}  // namespace tessaphone::platform

namespace tessaphone::hotkeys {

// System-wide keyboard shortcuts. Each registered key runs its action on the main queue, after
// the press has been answered, whichever application is in front.
//
// Key codes and modifier masks keep the classic virtual key codes and modifier bits (the table of
// KeyCode and cmdShift); the backend maps them to the desktop's keys. Main thread only; no lock.
class HotkeyManager {
public:
    using Action = std::function<void()>;

    // Virtual key codes of the keys the program uses.
    enum class KeyCode : std::uint32_t {
        upArrow = 126,
        downArrow = 125,
        m = 46,
        c = 8,
        key1 = 18,
        key2 = 19,
        key3 = 20,
        key4 = 21,
        key5 = 23,
        key6 = 22,
        key7 = 26,
        key8 = 28,
        key9 = 25,
    };
    // The case with that raw value; absent for a value that is not listed.
    static std::optional<KeyCode> keyCode(std::uint32_t raw);

    // Modifier bits: command (the Super key on Linux desktops) and shift.
    static constexpr std::uint32_t cmdKey = 256;
    static constexpr std::uint32_t shiftKey = 512;
    static constexpr std::uint32_t optionKey = 2048;
    static constexpr std::uint32_t controlKey = 4096;
    static constexpr std::uint32_t cmdShift = cmdKey | shiftKey;

    // The program's signature in every hot-key identity: "TQRM".
    static constexpr std::uint32_t signature =
        (std::uint32_t('T') << 24) | (std::uint32_t('Q') << 16) | (std::uint32_t('R') << 8) | std::uint32_t('M');

    struct Hotkey {
        std::uint32_t id = 0;
        std::uint32_t keyCode = 0;
        std::uint32_t modifiers = 0;
        Action action;
        std::optional<HotkeyBackend::HotkeyRef> ref;
    };

    // Becomes the process's current manager (replacing any earlier one) and installs the press
    // handler with the backend; without a backend the one for the running desktop is made.
    explicit HotkeyManager(platform::Executor& executor, std::unique_ptr<HotkeyBackend> backend = nullptr);
    // Unregisters every key; stops being the current manager unless a newer one took over.
    ~HotkeyManager();
    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    // Registers the combination and returns its id. Every call uses up an id, also one that
    // fails: a failure is logged and the key simply never fires.
    std::uint32_t registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers, Action action);
    // Removes a held key; an id that is not held does nothing.
    void unregister(std::uint32_t id);
    void unregisterAll();
    // Up arrow, down arrow and M with command+shift, in that order; returns the id of the last.
    std::uint32_t registerDefaults(Action onVolumeUp, Action onVolumeDown, Action onMuteToggle);

    // The handler the backend calls on the main queue for a press: queues the held key's action
    // on the main queue and answers kHotkeyNoErr; a press without an identity, without a
    // current manager or for an id that is not held answers kHotkeyEventNotHandledErr. The
    // signature is not compared.
    static HotkeyStatus handleHotKeyEvent(const std::optional<HotkeyIdentity>& event);

    // The combination as the user reads it: "Super+Shift+Up" (command is the Super key here).
    static std::string chordName(std::uint32_t keyCode, std::uint32_t modifiers);
    // Why a registration failed, in words: "already grabbed by another client".
    static std::string failureReason(HotkeyStatus status);
    // Logs the failed registration of a combination: "Failed to register hotkey: <status>
    // (<chord>: <reason>)", the reason that of the status unless one is given.
    static void logFailure(std::uint32_t keyCode, std::uint32_t modifiers, HotkeyStatus status,
                           const std::string& reason = {});

    // The process's current manager; absent before the first and after the last.
    static HotkeyManager* current() { return current_.load(); }

    const std::map<std::uint32_t, Hotkey>& hotkeys() const { return hotkeys_; }
    std::uint32_t nextID() const { return nextID_; }
    std::optional<HotkeyBackend::HandlerRef> eventHandlerRef() const { return eventHandlerRef_; }

    // The hot keys' log ("hotkeys").
    static const platform::Log& log();

private:
    std::map<std::uint32_t, Hotkey> hotkeys_;
    std::uint32_t nextID_ = 1;
    std::optional<HotkeyBackend::HandlerRef> eventHandlerRef_;

    platform::Executor& executor_;
    std::unique_ptr<HotkeyBackend> backend_;

    static std::atomic<HotkeyManager*> current_;
};

}  // namespace tessaphone::hotkeys
