#pragma once

#include "RowTint.h"

namespace tessaphone::app {

// Rules of the balance line, decided on the stored single-precision balance (-1 left ... +1
// right): a QML number of a stored 0.05 is 0.0500000007 and would cross the boundaries.

// The readout under the slider is shown only off centre by more than 0.05.
bool balanceShowsReadout(float balance);
// The spoken value says "Center" below 0.05 in magnitude.
bool balanceIsCentre(float balance);
// The right side is balance >= 0 (0 itself reads "Right" where a number is shown).
bool balanceIsRight(float balance);
// Slider tint: accent off centre by more than 0.05, else neutral.
RowTint balanceSliderTint(float balance);
// "L" turns blue below -0.1, "R" amber above 0.1; otherwise neutral.
RowTint balanceLeftLetterTint(float balance);
RowTint balanceRightLetterTint(float balance);

}  // namespace tessaphone::app
