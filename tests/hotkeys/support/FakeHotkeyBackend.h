#pragma once

#include "hotkeys/HotkeyBackend.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tessaphone::hotkeys::testing {

// A desktop's global-shortcut service for tests: keeps what is registered, refuses the
// combinations it is told to, and delivers presses to the installed handler the way the real
// backends do on the main thread. Shared between the test and the backend the manager owns.
struct FakeHotkeyDesktop {
    struct Registration {
        std::uint32_t keyCode;
        std::uint32_t modifiers;
        HotkeyIdentity identity;
    };

    HotkeyBackend::EventHandler handler = nullptr;
    std::map<HotkeyBackend::HotkeyRef, Registration> held;
    std::vector<HotkeyBackend::HotkeyRef> unregistered;
    // Key codes whose registration fails, with the status it fails with.
    std::map<std::uint32_t, HotkeyStatus> refuse;
    HotkeyBackend::HotkeyRef nextRef = 100;

    // A press of the held combination; absent answer when nothing holds it.
    std::optional<HotkeyStatus> press(std::uint32_t keyCode, std::uint32_t modifiers) const {
        for (const auto& [ref, registration] : held)
            if (registration.keyCode == keyCode && registration.modifiers == modifiers)
                return handler ? handler(registration.identity) : kHotkeyEventNotHandledErr;
        return std::nullopt;
    }
    // A press event that names an identity directly, held or not.
    HotkeyStatus deliver(const std::optional<HotkeyIdentity>& event) const { return handler(event); }
};

class FakeHotkeyBackend final : public HotkeyBackend {
public:
    explicit FakeHotkeyBackend(std::shared_ptr<FakeHotkeyDesktop> desktop) : desktop_(std::move(desktop)) {}

    std::optional<HandlerRef> installEventHandler(EventHandler handler) override {
        desktop_->handler = handler;
        return HandlerRef{7};
    }
    HotkeyStatus registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, HotkeyIdentity identity,
                                HotkeyRef& ref) override {
        if (auto refused = desktop_->refuse.find(keyCode); refused != desktop_->refuse.end()) return refused->second;
        ref = desktop_->nextRef++;
        desktop_->held[ref] = FakeHotkeyDesktop::Registration{keyCode, modifiers, identity};
        return kHotkeyNoErr;
    }
    HotkeyStatus unregisterHotKey(HotkeyRef ref) override {
        desktop_->unregistered.push_back(ref);
        return desktop_->held.erase(ref) ? kHotkeyNoErr : kHotkeyInvalidErr;
    }

private:
    std::shared_ptr<FakeHotkeyDesktop> desktop_;
};

}  // namespace tessaphone::hotkeys::testing
