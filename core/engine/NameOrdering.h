#pragma once

#include <string_view>

namespace tessaphone::engine {

// Case-insensitive comparison of display names, for sorting lists the way a user reads them
// ("AirPods" < "Speakers" < "usb DAC"). Letters compare without regard to case; other characters
// by their code units.
bool caseInsensitiveLess(std::string_view a, std::string_view b);
bool caseInsensitiveEqual(std::string_view a, std::string_view b);

}  // namespace tessaphone::engine
