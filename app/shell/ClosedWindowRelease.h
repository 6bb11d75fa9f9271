#pragma once

class QQmlEngine;
class QQuickWindow;

namespace tessaphone::app {

// What a window held goes back to the system when it closes. Its content is dropped as it hides
// (its Loader goes inactive); then the scene graph and graphics resources of the hidden window
// are let go, the engine frees its garbage, the compiled components and the images nothing uses
// any more, and the C library hands the freed heap back (malloc would otherwise keep it for later).
// Reopening builds everything again. Main thread.
class ClosedWindowRelease {
public:
    static void watch(QQuickWindow& window, QQmlEngine& engine);
    // The release itself, once the window is hidden and its content deleted.
    static void release(QQuickWindow& window, QQmlEngine& engine);
};

}  // namespace tessaphone::app
