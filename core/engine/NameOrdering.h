#pragma once

#include <string>
#include <string_view>

namespace tessaphone::engine {

// Localised, case-insensitive comparison of display names (UTF-8), for sorting lists the way a
// user reads them ("AirPods" < "Émile" < "Speakers" < "usb DAC") and for matching names.
// Letters compare without regard to case in any script (the C.UTF-8 case mappings); in ordering,
// an accented Latin letter sorts with its base letter, and accents only break ties; the direction
// controls that the views do not show (U+202A…U+202E, U+2066…U+2069) only break ties too. Other
// characters compare by code point; a malformed UTF-8 byte after every character.
bool caseInsensitiveLess(std::string_view a, std::string_view b);
// Equal when the names differ only in case ("ÉCOLE" and "école", not "ecole").
bool caseInsensitiveEqual(std::string_view a, std::string_view b);
// A key equal for two names exactly when caseInsensitiveEqual holds, for looking names up.
std::u32string caseInsensitiveKey(std::string_view name);

}  // namespace tessaphone::engine
