#pragma once

namespace tessaphone::app {

// Qt Quick (6.4) tells a screen reader that every control is enabled, a disabled one too (its
// items never report the disabled state). From this call on, every item reads as disabled while
// it is, and is then not focusable, as Tab already treats it. Call once the application object
// exists, before the first window is made.
void reportDisabledControls();

}  // namespace tessaphone::app
