#include "platform/Log.h"

#include "QuickBackendChoice.h"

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
    if (userChose(quickBackendVariable, rhiBackendVariable)) return Backend::qtDefault;
    if (glRenderer.isEmpty() || isSoftwareRasteriser(glRenderer)) return Backend::software;
    return Backend::qtDefault;
}

int QuickBackendChoice::frameIntervalMs(double refreshRate) {
    constexpr double fallbackRate = 60;
    const double rate = refreshRate >= 1 ? refreshRate : fallbackRate;
    return std::max(1, static_cast<int>(1000 / rate));
}

QString QuickBackendChoice::probeRenderer() {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!context.create() || !context.makeCurrent(&surface)) return {};
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    QString name = renderer ? QString::fromLatin1(renderer) : QString();
    context.doneCurrent();
    return name;
}

int QuickBackendChoice::runProbe(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    std::fputs(probeRenderer().toUtf8().constData(), stdout);
    return 0;
}

QString QuickBackendChoice::rendererFromChild() {
    constexpr int timeoutMs = 5000;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(probeArgument)});
    if (!child.waitForFinished(timeoutMs) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        child.kill();
        child.waitForFinished();
        return {};
    }
    return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
}

// Qt reads the update delay once, at the first update a window asks for; one the user set stays.
void QuickBackendChoice::paceSoftwareFrames() {
    if (qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME")) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    qputenv("QT_QPA_UPDATE_IDLE_TIME", QByteArray::number(frameIntervalMs(screen ? screen->refreshRate() : 0)));
}

void QuickBackendChoice::apply() {
    const QString quick = qEnvironmentVariable("QT_QUICK_BACKEND");
    const QString rhi = qEnvironmentVariable("QSG_RHI_BACKEND");
    if (userChose(quick, rhi)) {
        if (quick == QLatin1String("software")) paceSoftwareFrames();
        return;
    }
    const QString renderer = rendererFromChild();
    if (choose(renderer, quick, rhi) != Backend::software) return;
    platform::Log("appSetup").info("OpenGL renders in software (%s): the windows draw with Qt Quick's software renderer",
                                   renderer.isEmpty() ? "no OpenGL context" : renderer.toUtf8().constData());
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    paceSoftwareFrames();
}

}  // namespace tessaphone::app
