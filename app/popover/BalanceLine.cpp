/*
 * Balance rules on the stored float with fixed thresholds; at exactly ±0.05 neither
 * balanceShowsReadout nor balanceIsCentre holds.
 */
#include "BalanceLine.h"

#include <cmath>

namespace tessaphone::app {

bool balanceShowsReadout(float balance) { return std::fabs(balance) > 0.05f; }

bool balanceIsCentre(float balance) { return std::fabs(balance) < 0.05f; }

bool balanceIsRight(float balance) { return balance >= 0.0f; }

RowTint balanceSliderTint(float balance) { return balanceShowsReadout(balance) ? RowTint::accent : RowTint::neutral; }

// The letter tints use a wider 0.1 dead zone than the slider's 0.05.
RowTint balanceLeftLetterTint(float balance) { return balance < -0.1f ? RowTint::blue : RowTint::neutral; }

RowTint balanceRightLetterTint(float balance) { return balance > 0.1f ? RowTint::boostAmber : RowTint::neutral; }

}  // namespace tessaphone::app
