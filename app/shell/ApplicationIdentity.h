#pragma once

namespace tessaphone::app {

// The application's names as the desktop and the settings see them: organisation "quillmere",
// application "tessaphone", the build's version. No display name is set: the platform would
// append it to every window title ("Tessaphone Command Center — Tessaphone"), and the titles are
// the windows' own. Call once, after the application object exists.
void applyApplicationIdentity();

}  // namespace tessaphone::app
