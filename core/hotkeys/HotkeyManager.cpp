/*
 * Keeps the process's table of registered hot keys and routes backend presses to their actions.
 * The constructor makes this instance the current manager through an atomic pointer and installs
 * the static handleHotKeyEvent with the backend. The handler looks up the press's id in the
 * current manager's table and posts the stored action to the main queue. Registration takes ids
 * from a counter, asks the backend, and keeps only the successes. chordName and failureReason
 * build the text of the logged failures.
 */
#include "hotkeys/HotkeyManager.h"

#include "platform/Executor.h"
#include "platform/Log.h"

#include <utility>

namespace tessaphone::hotkeys {

std::atomic<HotkeyManager*> HotkeyManager::current_{nullptr};

const platform::Log& HotkeyManager::log() {
    static const platform::Log logger("hotkeys");
    return logger;
}

// Casting first and switching on the enum accepts only the listed values: 126 returns upArrow,
// while 24 matches no case and gives absent.
std::optional<HotkeyManager::KeyCode> HotkeyManager::keyCode(std::uint32_t raw) {
    switch (static_cast<KeyCode>(raw)) {
    case KeyCode::upArrow:
    case KeyCode::downArrow:
    case KeyCode::m:
    case KeyCode::c:
    case KeyCode::key1:
    case KeyCode::key2:
    case KeyCode::key3:
    case KeyCode::key4:
    case KeyCode::key5:
    case KeyCode::key6:
    case KeyCode::key7:
    case KeyCode::key8:
    case KeyCode::key9: return static_cast<KeyCode>(raw);
    }
    return std::nullopt;
}

// Modifiers are named in the fixed order Super, Ctrl, Alt, Shift, and bits outside the four are
// ignored. For example, key code 126 with cmdShift (768) gives "Super+Shift+Up", and an unlisted
// code 99 with no modifiers gives "key code 99".
std::string HotkeyManager::chordName(std::uint32_t keyCode, std::uint32_t modifiers) {
    std::string chord;
    if (modifiers & cmdKey) chord += "Super+";
    if (modifiers & controlKey) chord += "Ctrl+";
    if (modifiers & optionKey) chord += "Alt+";
    if (modifiers & shiftKey) chord += "Shift+";
    static constexpr std::pair<KeyCode, const char*> names[] = {
        {KeyCode::upArrow, "Up"}, {KeyCode::downArrow, "Down"}, {KeyCode::m, "M"},    {KeyCode::c, "C"},
        {KeyCode::key1, "1"},     {KeyCode::key2, "2"},         {KeyCode::key3, "3"}, {KeyCode::key4, "4"},
        {KeyCode::key5, "5"},     {KeyCode::key6, "6"},         {KeyCode::key7, "7"}, {KeyCode::key8, "8"},
        {KeyCode::key9, "9"},
    };
    for (const auto& [code, name] : names)
        if (static_cast<std::uint32_t>(code) == keyCode) return chord + name;
    return chord + "key code " + std::to_string(keyCode);
}

// Any status without its own text, kHotkeyNoErr included, reads as "error <n>", e.g. "error
// -9874".
std::string HotkeyManager::failureReason(HotkeyStatus status) {
    switch (status) {
    case kHotkeyExistsErr: return "already grabbed by another client";
    case kHotkeyInvalidErr: return "this desktop has no such key or modifier";
    case kHotkeyUnavailableErr: return "the desktop offers no global shortcuts (no X server, no shortcuts portal)";
    default: return "error " + std::to_string(status);
    }
}

void HotkeyManager::logFailure(std::uint32_t keyCode, std::uint32_t modifiers, HotkeyStatus status,
                               const std::string& reason) {
    log().error("Failed to register hotkey: %d (%s: %s)", static_cast<int>(status), chordName(keyCode, modifiers).c_str(),
                (reason.empty() ? failureReason(status) : reason).c_str());
}

HotkeyManager::HotkeyManager(platform::Executor& executor, std::unique_ptr<HotkeyBackend> backend)
    : executor_(executor), backend_(backend ? std::move(backend) : makeDefaultHotkeyBackend(executor)) {
    // The pointer is stored before the handler is installed, so a press delivered from then on
    // finds this manager. A later manager overwrites it and receives all presses, even for ids
    // held only by the earlier one.
    current_.store(this);
    // A backend that cannot deliver presses leaves the handler absent; registrations then
    // report their own failures.
    eventHandlerRef_ = backend_->installEventHandler(&HotkeyManager::handleHotKeyEvent);
}

HotkeyManager::~HotkeyManager() {
    unregisterAll();
    // A newer manager may have become the current one since: it stays current.
    HotkeyManager* self = this;
    // The pointer is cleared only if it still holds this instance. If a newer manager replaced it,
    // self receives that value and the store does not happen.
    current_.compare_exchange_strong(self, nullptr);
}

std::uint32_t HotkeyManager::registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers, Action action) {
    // The id is taken before the backend is asked, so a failed registration still uses it up. For
    // example, with nextID_ at 1 a failing call returns 1 and the next success gets 2.
    const std::uint32_t id = nextID_++;
    HotkeyBackend::HotkeyRef ref = 0;
    const HotkeyStatus status = backend_->registerHotKey(keyCode, modifiers, HotkeyIdentity{signature, id}, ref);
    if (status != kHotkeyNoErr) {
        logFailure(keyCode, modifiers, status);
        return id;
    }
    // Only successes enter the table, so handleHotKeyEvent never matches a failed id and
    // unregister ignores it.
    hotkeys_[id] = Hotkey{id, keyCode, modifiers, std::move(action), ref};
    log().info("Registered hotkey %u: keyCode=%u modifiers=%u (%s)", id, keyCode, modifiers,
               chordName(keyCode, modifiers).c_str());
    return id;
}

void HotkeyManager::unregister(std::uint32_t id) {
    auto entry = hotkeys_.find(id);
    if (entry == hotkeys_.end()) return;
    const auto ref = entry->second.ref;
    // The entry is erased before the backend is told, and the backend's status is not checked, so
    // the id leaves the table whatever the backend answers.
    hotkeys_.erase(entry);
    if (ref) backend_->unregisterHotKey(*ref);
}

void HotkeyManager::unregisterAll() {
    for (const auto& [id, hotkey] : hotkeys_)
        if (hotkey.ref) backend_->unregisterHotKey(*hotkey.ref);
    hotkeys_.clear();
}

std::uint32_t HotkeyManager::registerDefaults(Action onVolumeUp, Action onVolumeDown, Action onMuteToggle) {
    registerHotkey(static_cast<std::uint32_t>(KeyCode::upArrow), cmdShift, std::move(onVolumeUp));
    registerHotkey(static_cast<std::uint32_t>(KeyCode::downArrow), cmdShift, std::move(onVolumeDown));
    return registerHotkey(static_cast<std::uint32_t>(KeyCode::m), cmdShift, std::move(onMuteToggle));
}

HotkeyStatus HotkeyManager::handleHotKeyEvent(const std::optional<HotkeyIdentity>& event) {
    // Only the id is looked up, and in whichever manager is current, not necessarily the one that
    // installed this handler.
    if (!event) return kHotkeyEventNotHandledErr;
    HotkeyManager* manager = current_.load();
    if (!manager) return kHotkeyEventNotHandledErr;
    auto entry = manager->hotkeys_.find(event->id);
    if (entry == manager->hotkeys_.end()) return kHotkeyEventNotHandledErr;
    // The action runs after the press has been answered, never inside the handler.
    manager->executor_.main().post([action = entry->second.action] {
        if (action) action();
    });
    return kHotkeyNoErr;
}

}  // namespace tessaphone::hotkeys
