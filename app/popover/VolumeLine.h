#pragma once

#include "RowTint.h"

namespace tessaphone::app {

// Rules of the volume line, decided on the stored single-precision volume (0...2, 1 = unity).

// Slider tint: red above 1.5, amber above 1, warm orange above 0.8, accent above 0.5, else green.
RowTint volumeTint(float volume);

// Above unity: the percentage turns amber and the spoken value adds ", boosted".
bool isBoosted(float volume);

}  // namespace tessaphone::app
