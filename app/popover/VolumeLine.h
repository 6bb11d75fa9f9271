#pragma once

#include "RowTint.h"

namespace tessaphone::app {

// Rules of the volume line, decided on the stored single-precision volume (0...2, 1 = unity).

// Slider tint: red above 1.5, amber above 1, warm orange above 0.8, accent above 0.5, else green.
RowTint volumeTint(float volume);

// Above unity: the percentage turns amber and the spoken value adds ", boosted".
bool isBoosted(float volume);

// The level meter under the slider draws its fill only above this level, and never while muted.
bool meterShowsFill(double smoothLevel, bool isMuted);

// Colour of the meter's tip by level (while recording it is the system red instead).
RowTint meterTipTint(double smoothLevel);

}  // namespace tessaphone::app
