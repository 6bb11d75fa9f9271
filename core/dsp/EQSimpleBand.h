#pragma once

#include <optional>

namespace tessaphone::dsp {

// The bass / mid / treble view of the ten bands; the raw value is the band each one stands for
// (250 Hz, 1 kHz, 4 kHz). std::hash of the enumeration hashes that raw value.
enum class EQSimpleBand : int { bass = 3, mid = 5, treble = 7 };

inline constexpr int rawValue(EQSimpleBand band) { return static_cast<int>(band); }

// Accepts exactly 3, 5 and 7.
inline constexpr std::optional<EQSimpleBand> eqSimpleBandFromRaw(int raw) {
    switch (raw) {
    case 3: return EQSimpleBand::bass;
    case 5: return EQSimpleBand::mid;
    case 7: return EQSimpleBand::treble;
    default: return std::nullopt;
    }
}

}  // namespace tessaphone::dsp
