#pragma once

#include "hotkeys/HotkeyManager.h"

#include <cstdint>

namespace tessaphone::hotkeys::testing {

// A key's code as the hot-key calls take it.
constexpr std::uint32_t raw(HotkeyManager::KeyCode key) { return static_cast<std::uint32_t>(key); }

}  // namespace tessaphone::hotkeys::testing
