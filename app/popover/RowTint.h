#pragma once

#include <string_view>

namespace tessaphone::app {

// The colours the row's rules choose between: palette fields by their names, and the neutral
// system colour (secondary or primary; the opacity is the view's).
enum class RowTint { red, boostAmber, warmOrange, accent, green, blue, purple, neutral };

// The palette field name of a tint; "neutral" for the system colour.
std::string_view tintName(RowTint tint);

}  // namespace tessaphone::app
