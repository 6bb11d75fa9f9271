// Before any Qt header: Log.h declares a member named like Qt's emit macro.
#include "platform/Log.h"

#include "control/HotkeyBackend.h"

#include <cstdlib>
#include <string>

#include "control/HotkeyManager.h"
#include "control/HotkeyPortalBackend.h"
#include "control/HotkeyX11Backend.h"
#include "platform/Executor.h"

namespace tessaphone::control {

namespace {

// A function-local static, so the override exists on first use whatever the static initialisation
// order; it stays empty until setDefaultHotkeyBackendFactory installs one.
std::function<std::unique_ptr<HotkeyBackend>(platform::Executor&)>& factoryOverride() {
    static std::function<std::unique_ptr<HotkeyBackend>(platform::Executor&)> factory;
    return factory;
}

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset, just like a missing one.
    return value && *value;
}

}  // namespace

void setDefaultHotkeyBackendFactory(std::function<std::unique_ptr<HotkeyBackend>(platform::Executor&)> factory) {
    factoryOverride() = std::move(factory);
}

std::unique_ptr<HotkeyBackend> makeDefaultHotkeyBackend(platform::Executor& executor) {
    // An installed override replaces the whole environment-based choice, including the X11 and
    // portal probes.
    if (const auto& factory = factoryOverride()) return factory(executor);
    // DISPLAY is checked before WAYLAND_DISPLAY, so a Wayland session that also exposes an X
    // server uses the X11 backend.
    if (isSet("DISPLAY")) {
        if (auto x11 = HotkeyX11Backend::connect(executor.main())) return x11;
        HotkeyManager::log().error("No X server answers on %s: global hot keys are not available",
                                   std::getenv("DISPLAY"));
        // A failed X connection returns here without trying the portal.
        return std::make_unique<UnavailableHotkeyBackend>();
    }
    if (isSet("WAYLAND_DISPLAY")) {
        if (auto portal = HotkeyPortalBackend::connect(executor.main())) return portal;
        HotkeyManager::log().error("The desktop offers no global shortcuts portal: global hot keys are not available");
    }
    // When neither variable is set, or the portal is missing, callers still get a backend object
    // rather than null.
    return std::make_unique<UnavailableHotkeyBackend>();
}

}  // namespace tessaphone::control
