// The mixer's entry: the application object, the one-instance check on the session bus, the
// renderer choice, the always-dark look, then the running mixer (MixerProgram), whose destruction
// at the end of the event loop is the orderly quit.
#include "shell/ApplicationIdentity.h"
#include "shell/DemoApplications.h"
#include "shell/FrameCounterFile.h"
#include "shell/MixerProgram.h"
#include "shell/QuickBackendChoice.h"
#include "shell/SessionBusService.h"
#include "ui/DarkAppearance.h"
#include "ui/DisabledControlsAccessible.h"
#include "ui/IconCatalog.h"

#include <QApplication>
#include <QDBusConnection>

#include <cstdio>
#include <cstring>
#include <optional>

using namespace tessaphone;

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], app::DemoApplications::childArgument) == 0)
        return app::DemoApplications::runChild();
    if (argc > 1 && std::strcmp(argv[1], app::QuickBackendChoice::probeArgument) == 0)
        return app::QuickBackendChoice::runProbe(argc, argv);

    QApplication application(argc, argv);
    app::applyApplicationIdentity();
    QApplication::setQuitOnLastWindowClosed(false);
    std::optional<app::FrameCounterFile> frameCounter;
    if (qEnvironmentVariableIsSet(app::FrameCounterFile::variable))
        frameCounter.emplace(qEnvironmentVariable(app::FrameCounterFile::variable));

    // One Tessaphone per session: a second start shows the running one and ends here, before the
    // sound server is touched.
    app::SessionBusService sessionBus(QDBusConnection::sessionBus());
    switch (sessionBus.start()) {
    case app::SessionBusService::Start::handedOver: return 0;
    case app::SessionBusService::Start::notAnswering:
        std::fprintf(stderr, "A running Tessaphone does not answer (it may be stopped or hung): not starting another\n");
        return 1;
    case app::SessionBusService::Start::primary:
    case app::SessionBusService::Start::withoutBus: break;
    }
    // Its OpenGL probe answers while the sound server is reached; the first window waits for it.
    app::QuickBackendChoice quickBackend;

    app::IconCatalog::useFallbackTheme();
    QApplication::setWindowIcon(app::IconCatalog::appIcon());
    app::useDarkAppearance();
    app::reportDisabledControls();

    app::MixerProgram program(quickBackend);
    QObject::connect(&sessionBus, &app::SessionBusService::activationRequested, &program.shell(), &app::Shell::showMixer);
    program.start();
    return QApplication::exec();
}
