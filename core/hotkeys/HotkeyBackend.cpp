/*
 * Picks the global-shortcut backend for the running session from its environment variables.
 * makeDefaultHotkeyBackend passes the process environment and two connectors, both tied to the
 * executor's main queue, to chooseHotkeyBackend. That function tries the portal only on a Wayland
 * session, then X grabs when DISPLAY is non-empty, and otherwise returns the backend that refuses
 * every key.
 */
#include "hotkeys/HotkeyBackend.h"

#include <cstdlib>
#include <string>

#include "hotkeys/HotkeyManager.h"
#include "hotkeys/HotkeyPortalBackend.h"
#include "hotkeys/HotkeyX11Backend.h"
#include "platform/Executor.h"
#include "platform/Log.h"

namespace tessaphone::hotkeys {

namespace {

// Adapts getenv to SessionEnvironment: an unset variable is absent, while a variable set to ""
// comes back as an empty string, which isSet below treats as unset.
std::optional<std::string> processVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace

std::unique_ptr<HotkeyBackend> makeDefaultHotkeyBackend(platform::Executor& executor) {
    HotkeyBackendConnectors connectors;
    // The connectors capture the executor by reference; they are only called inside
    // chooseHotkeyBackend, before this function returns.
    connectors.x11 = [&executor]() -> std::unique_ptr<HotkeyBackend> { return HotkeyX11Backend::connect(executor.main()); };
    connectors.portal = [&executor]() -> std::unique_ptr<HotkeyBackend> {
        return HotkeyPortalBackend::connect(executor.main());
    };
    return chooseHotkeyBackend(&processVariable, connectors);
}

std::unique_ptr<HotkeyBackend> chooseHotkeyBackend(const SessionEnvironment& environment,
                                                   const HotkeyBackendConnectors& connectors) {
    const auto isSet = [&](const char* name) {
        const auto value = environment(name);
        return value && !value->empty();
    };
    // An unset XDG_SESSION_TYPE compares unequal to "wayland", so either variable alone is enough
    // to mark the session as Wayland.
    const bool wayland = isSet("WAYLAND_DISPLAY") || environment("XDG_SESSION_TYPE") == "wayland";
    const auto& log = HotkeyManager::log();
    if (wayland) {
        if (auto portal = connectors.portal()) return portal;
        log.error("The desktop offers no global shortcuts portal");
    }
    if (isSet("DISPLAY")) {
        if (auto x11 = connectors.x11()) {
            if (wayland) log.info("Global hot keys use X key grabs: they fire only while an X window has focus");
            return x11;
        }
        // isSet has just found DISPLAY present, so dereferencing the second lookup relies on the
        // environment giving the same answer twice.
        log.error("No X server answers on %s", environment("DISPLAY")->c_str());
    }
    log.error("Global hot keys are not available");
    return std::make_unique<UnavailableHotkeyBackend>();
}

}  // namespace tessaphone::hotkeys
