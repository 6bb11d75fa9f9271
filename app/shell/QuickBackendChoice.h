#pragma once

#include <QString>

namespace tessaphone::app {

// The Qt Quick renderer the program asks for before its first window. Where OpenGL is a software
// rasteriser (llvmpipe, softpipe: a machine without a usable GPU, a virtual machine, a remote
// session), OpenGL makes the CPU rasterise the whole window at every frame, while Qt Quick's
// software renderer redraws only what changed: the program draws with the latter there. A renderer
// the user named in QT_QUICK_BACKEND or QSG_RHI_BACKEND always wins.
// Nothing paces the software renderer to the display: each window update is drawn 5 ms after it
// is asked for, so that two clocks out of phase (the meters' ticker and an animation, both about
// 60 Hz) make two frames each period. Where it draws, updates are gathered over one display frame.
class QuickBackendChoice {
public:
    enum class Backend { qtDefault, software };

    // `glRenderer` is OpenGL's GL_RENDERER text, empty when no OpenGL context could be made (then
    // only the software renderer can draw); the other two are the environment variables' values.
    static Backend choose(const QString& glRenderer, const QString& quickBackendVariable,
                          const QString& rhiBackendVariable);
    static bool isSoftwareRasteriser(const QString& glRenderer);
    static bool userChose(const QString& quickBackendVariable, const QString& rhiBackendVariable);
    // Milliseconds between frames at the display's refresh rate (60 Hz where it tells none).
    static int frameIntervalMs(double refreshRate);

    // Reads the environment, asks OpenGL its renderer when the user chose none, and applies the
    // choice. Call once, after the application object exists and before any window. OpenGL is
    // asked in a child process (this program with `probeArgument`): a software rasteriser loaded
    // once stays in the process, some 50 MB that the software renderer would never use.
    static void apply();

    static constexpr const char* probeArgument = "--probe-opengl-renderer";
    // The child: prints OpenGL's renderer (nothing when no context can be made) and ends.
    static int runProbe(int argc, char** argv);

private:
    static QString probeRenderer();
    static QString rendererFromChild();
    static void paceSoftwareFrames();
};

}  // namespace tessaphone::app
