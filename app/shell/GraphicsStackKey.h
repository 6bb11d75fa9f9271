#pragma once

#include <QString>

namespace tessaphone::app {

// What decides which renderer OpenGL would give this program, as far as it can be read without
// loading OpenGL: Qt's version, the windowing system (for X11 the server's vendor, release and
// extensions, which tell a GPU-backed server from a virtual one), the kernel's GPU drivers, the
// installed OpenGL vendor libraries and the variables that steer them. Two starts with the same
// key get the same renderer from OpenGL.
class GraphicsStackKey {
public:
    static QString current();
};

}  // namespace tessaphone::app
