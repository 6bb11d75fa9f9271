#pragma once

#include "shell/RendererCache.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <future>
#include <memory>
#include <optional>

class QProcess;

namespace tessaphone::app {

// The Qt Quick renderer the program asks for before its first window. Where OpenGL is a software
// rasteriser (llvmpipe, softpipe: a machine without a usable GPU, a virtual machine, a remote
// session), OpenGL makes the CPU rasterise the whole window at every frame, while Qt Quick's
// software renderer redraws only what changed: the program draws with the latter there. A renderer
// the user named in QT_QUICK_BACKEND or QSG_RHI_BACKEND always wins.
// Nothing paces the software renderer to the display: each window update is drawn 5 ms after it
// is asked for, so that two clocks out of phase (the meters' ticker and an animation, both about
// 60 Hz) make two frames each period. Where it draws, updates are gathered over one display frame.
//
// OpenGL is asked in a child process (this program with `probeArgument`): a software rasteriser
// loaded once stays in the process, some 50 MB that the software renderer would never use. The
// child starts with the choice and answers while the program connects to the sound server and
// restores its taps; only the first window waits for it. Nothing of the choice is needed before
// that: Qt reads the renderer when it makes its first window, and the frame pacing at the first
// update a window asks for. The answer is kept in the cache folder under the graphics stack's key:
// a later start on the same stack asks no child at all. Reading that key (the X server's
// extensions, the GPUs, the OpenGL libraries) takes milliseconds that a start with the renderer
// named in the environment does not spend: it is read on a thread of its own, beside the sound
// server's connection, and only the first window waits for it.
class QuickBackendChoice {
public:
    enum class Backend { qtDefault, software };

    // What asks OpenGL: a program and its arguments.
    struct Probe {
        QString program;
        QStringList arguments;
    };

    // Reads the environment and, when the user named no renderer and the cache has no answer
    // for this graphics stack, starts asking OpenGL. Make it once the application object exists.
    QuickBackendChoice();
    // The same with the environment's two values, the probe, the cache and what reads the graphics
    // stack's key given. The key is read once, off the calling thread, and only where the program
    // chooses. Where the cache holds no answer at all (a first start) the child starts at once;
    // where it holds one for another key (the graphics stack changed), when backend() is asked.
    QuickBackendChoice(const QString& quickBackendVariable, const QString& rhiBackendVariable, const Probe& probe,
                       const RendererCache& cache, const std::function<QString()>& graphicsStackKey);
    QuickBackendChoice(const QuickBackendChoice&) = delete;
    QuickBackendChoice& operator=(const QuickBackendChoice&) = delete;
    // Ends a child that has not answered.
    ~QuickBackendChoice();

    // The renderer for the windows, waiting for the child's answer where one was asked (at most
    // `probeTimeoutMs`; no answer counts as no OpenGL context, and is not kept).
    Backend backend();
    // Applies backend() and returns it. Call before the first window.
    Backend apply();

    // `glRenderer` is OpenGL's GL_RENDERER text, empty when no OpenGL context could be made (then
    // only the software renderer can draw); the other two are the environment variables' values.
    static Backend choose(const QString& glRenderer, const QString& quickBackendVariable,
                          const QString& rhiBackendVariable);
    static bool isSoftwareRasteriser(const QString& glRenderer);
    static bool userChose(const QString& quickBackendVariable, const QString& rhiBackendVariable);
    // Milliseconds between frames at the display's refresh rate (60 Hz where it tells none).
    static int frameIntervalMs(double refreshRate);

    static constexpr const char* probeArgument = "--probe-opengl-renderer";
    static constexpr int probeTimeoutMs = 5000;
    // The child: prints OpenGL's renderer (nothing when no context can be made) and ends.
    static int runProbe(int argc, char** argv);

private:
    // The graphics stack's key and the answer the cache keeps for it.
    struct Lookup {
        QString key;
        std::optional<QString> kept;
    };

    static QString probeRenderer();
    static void paceSoftwareFrames();
    void startProbe();
    QString awaitRenderer();

    QString quickBackendVariable_;
    QString rhiBackendVariable_;
    RendererCache cache_;
    Probe probeCommand_;
    std::future<Lookup> lookup_;
    std::unique_ptr<QProcess> probe_;
    bool answered_ = false;
    bool answerWasKept_ = false;
    QString renderer_;
};

}  // namespace tessaphone::app
