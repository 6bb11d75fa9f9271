#pragma once

#include <string>
#include <string_view>

namespace tessaphone::engine {

// Localised, case-insensitive comparison of display names (UTF-8), for sorting lists the way a
// user reads them ("AirPods" < "Émile" < "Speakers" < "usb DAC") and for matching names.
// Letters compare without regard to case in any script (the C.UTF-8 case mappings); in ordering,
// an accented Latin letter sorts with its base letter, and accents only break ties. Other
// characters compare by code point; a malformed UTF-8 byte after every character.
bool caseInsensitiveLess(std::string_view a, std::string_view b);
// Equal when the names differ only in case ("ÉCOLE" and "école", not "ecole").
bool caseInsensitiveEqual(std::string_view a, std::string_view b);
// A key equal for two names exactly when caseInsensitiveEqual holds, for looking names up.
std::u32string caseInsensitiveKey(std::string_view name);

}  // namespace tessaphone::engine
