/*
 * Chooses between Qt's default graphics backend and Qt Quick's software renderer from OpenGL's
 * renderer name, which comes either from the renderer cache or from a child run of this
 * executable. The constructor starts the cache lookup on a thread and, when no cache file exists,
 * the child. awaitRenderer() joins both only once, keeps the answer in renderer_ and writes a
 * fresh answer from the child back to the cache. backend() and apply() both go through
 * awaitRenderer(), so the first caller pays the wait. When the environment names a backend, none
 * of this runs and apply() at most paces software frames.
 */
#include "platform/Log.h"

#include "QuickBackendChoice.h"

#include "GraphicsStackKey.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>

#include <algorithm>
#include <cstdio>

namespace tessaphone::app {

// A case-insensitive substring match, so a name such as "llvmpipe (LLVM, 256 bits)" counts; an
// empty name does not.
bool QuickBackendChoice::isSoftwareRasteriser(const QString& glRenderer) {
    for (const char* name : {"llvmpipe", "softpipe", "software rasterizer"})
        if (glRenderer.contains(QLatin1String(name), Qt::CaseInsensitive)) return true;
    return false;
}

bool QuickBackendChoice::userChose(const QString& quickBackendVariable, const QString& rhiBackendVariable) {
    return !quickBackendVariable.isEmpty() || !rhiBackendVariable.isEmpty();
}

QuickBackendChoice::Backend QuickBackendChoice::choose(const QString& glRenderer, const QString& quickBackendVariable,
                                                       const QString& rhiBackendVariable) {
    // Either variable set, even to a value Qt does not know, counts as the user's choice, and Qt
    // then applies it itself.
    if (userChose(quickBackendVariable, rhiBackendVariable)) return Backend::qtDefault;
    // An empty name means the child printed nothing, failed or timed out, or no context could be
    // made: only the software renderer is then sure to draw.
    if (glRenderer.isEmpty() || isSoftwareRasteriser(glRenderer)) return Backend::software;
    return Backend::qtDefault;
}

QuickBackendChoice::QuickBackendChoice()
    : QuickBackendChoice(qEnvironmentVariable("QT_QUICK_BACKEND"), qEnvironmentVariable("QSG_RHI_BACKEND"),
                         {QCoreApplication::applicationFilePath(), {QString::fromLatin1(probeArgument)}}, RendererCache(),
                         &GraphicsStackKey::current) {}

QuickBackendChoice::QuickBackendChoice(const QString& quickBackendVariable, const QString& rhiBackendVariable,
                                       const Probe& probe, const RendererCache& cache,
                                       const std::function<QString()>& graphicsStackKey)
    : quickBackendVariable_(quickBackendVariable),
      rhiBackendVariable_(rhiBackendVariable),
      cache_(cache),
      probeCommand_(probe) {
    // With a user choice no lookup starts, so lookup_ stays invalid and awaitRenderer() returns
    // the empty renderer_ at once.
    if (userChose(quickBackendVariable_, rhiBackendVariable_)) return;
    // The lambda captures copies of the cache and of the key reader, so the thread touches no
    // member of this object.
    lookup_ = std::async(std::launch::async, [cache, graphicsStackKey] {
        Lookup lookup{graphicsStackKey(), std::nullopt};
        lookup.kept = cache.read(lookup.key);
        return lookup;
    });
    // Only the file's existence is checked here, not its key: a missing file starts the child now;
    // a file kept under another key leaves the child to awaitRenderer().
    if (!cache_.holdsAnAnswer()) startProbe();
}

QuickBackendChoice::~QuickBackendChoice() {
    if (!probe_ || probe_->state() == QProcess::NotRunning) return;
    // Killed and waited for, so the QProcess is not destroyed while its child still runs.
    probe_->kill();
    probe_->waitForFinished();
}

void QuickBackendChoice::startProbe() {
    probe_ = std::make_unique<QProcess>();
    // The child's diagnostics go to this program's stderr; stdout carries only the renderer name.
    probe_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    probe_->start(probeCommand_.program, probeCommand_.arguments);
}

int QuickBackendChoice::frameIntervalMs(double refreshRate) {
    constexpr double fallbackRate = 60;
    // Rates below 1 Hz, including the 0 passed when there is no screen, use 60 Hz. For example, 60
    // Hz gives 1000 / 60 = 16.67, truncated to 16, and 144 Hz gives 6; max() keeps 2000 Hz at 1
    // rather than 0.
    const double rate = refreshRate >= 1 ? refreshRate : fallbackRate;
    return std::max(1, static_cast<int>(1000 / rate));
}

QString QuickBackendChoice::probeRenderer() {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    // A failure to create the context or to make it current returns the empty name that choose()
    // treats as no OpenGL.
    if (!context.create() || !context.makeCurrent(&surface)) return {};
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    QString name = renderer ? QString::fromLatin1(renderer) : QString();
    context.doneCurrent();
    return name;
}

int QuickBackendChoice::runProbe(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    // Printed with no newline; the parent trims whatever it reads.
    std::fputs(probeRenderer().toUtf8().constData(), stdout);
    return 0;
}

// The child's answer; empty when it fails, crashes or does not answer in time (it is then ended).
QString QuickBackendChoice::awaitRenderer() {
    // Runs once: later calls, and calls where no lookup was started, return renderer_ as the first
    // call left it.
    if (answered_ || !lookup_.valid()) return renderer_;
    answered_ = true;
    const Lookup lookup = lookup_.get();
    // A kept answer is used only when no child was started; once a child runs, its fresh answer is
    // awaited instead.
    if (lookup.kept && !probe_) {
        renderer_ = *lookup.kept;
        answerWasKept_ = true;
        return renderer_;
    }
    // The cache held another key's answer, or one that failed its checks: the child starts only
    // now, so this call waits for the whole run.
    if (!probe_) startProbe();
    // Its state, not what the wait returns, tells: an event loop may have seen the child end
    // already, and a wait for an ended child reports a failure.
    probe_->waitForFinished(probeTimeoutMs);
    // Still running after probeTimeoutMs: the child is killed and renderer_ stays empty, which
    // selects the software renderer and is not cached.
    if (probe_->state() != QProcess::NotRunning) {
        probe_->kill();
        probe_->waitForFinished();
        return renderer_;
    }
    // A child that could not start, crashed or exited with a nonzero code also leaves renderer_
    // empty and the cache untouched.
    if (probe_->error() == QProcess::FailedToStart || probe_->exitStatus() != QProcess::NormalExit ||
        probe_->exitCode() != 0)
        return renderer_;
    // Trimmed so that spaces or a newline do not enter the name; write() refuses to keep an empty
    // one.
    renderer_ = QString::fromUtf8(probe_->readAllStandardOutput()).trimmed();
    cache_.write(lookup.key, renderer_);
    return renderer_;
}

// Qt reads the update delay once, at the first update a window asks for; one the user set stays.
void QuickBackendChoice::paceSoftwareFrames() {
    if (qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME")) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // For example, a 60 Hz primary screen sets 16, so updates are gathered over about one frame.
    qputenv("QT_QPA_UPDATE_IDLE_TIME", QByteArray::number(frameIntervalMs(screen ? screen->refreshRate() : 0)));
}

QuickBackendChoice::Backend QuickBackendChoice::backend() {
    return choose(awaitRenderer(), quickBackendVariable_, rhiBackendVariable_);
}

QuickBackendChoice::Backend QuickBackendChoice::apply() {
    if (userChose(quickBackendVariable_, rhiBackendVariable_)) {
        // A software renderer the user named is still paced; any other backend the user named is
        // left alone.
        if (quickBackendVariable_ == QLatin1String("software")) paceSoftwareFrames();
        return Backend::qtDefault;
    }
    // Here the wait for the lookup and for the child happens.
    if (backend() != Backend::software) return Backend::qtDefault;
    platform::Log("appSetup")
        .info("OpenGL renders in software (%s%s): the windows draw with Qt Quick's software renderer",
              renderer_.isEmpty() ? "no OpenGL context" : renderer_.toUtf8().constData(),
              answerWasKept_ ? ", as found at an earlier start" : "");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    paceSoftwareFrames();
    return Backend::software;
}

}  // namespace tessaphone::app
