/*
 * Maps each RowTint to the palette field name the view looks up, with the neutral system colour
 * named "neutral".
 */
#include "RowTint.h"

namespace tessaphone::app {

std::string_view tintName(RowTint tint) {
    switch (tint) {
    case RowTint::red: return "red";
    case RowTint::boostAmber: return "boostAmber";
    case RowTint::warmOrange: return "warmOrange";
    case RowTint::accent: return "accent";
    case RowTint::green: return "green";
    case RowTint::blue: return "blue";
    case RowTint::purple: return "purple";
    case RowTint::neutral: return "neutral";
    }
    // A value outside the enum falls back to neutral.
    return "neutral";
}

}  // namespace tessaphone::app
