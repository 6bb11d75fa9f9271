#pragma once

namespace tessaphone::app {

// The views are always dark: Qt Quick Controls in the Basic style (customised by our own
// controls) over a dark palette, so that the controls we do not draw ourselves (tooltips, menus,
// text fields) match; the pop-ups of every Qt Quick window (tooltips, menus) follow it too.
// Call once the application object exists, before the first QML is loaded.
void useDarkAppearance();

}  // namespace tessaphone::app
