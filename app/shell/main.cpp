// The mixer's entry: crash reporting first, then the sound server, then the one controller.
// The windows come later; until then a tray icon says which audio system is in use.
#include "control/CrashReporter.h"
#include "control/MixerViewModel.h"
#include "control/QtExecutor.h"
#include "platform/Clock.h"
#include "shell/AudioSystemChoice.h"
#include "shell/DemoApplications.h"
#include "shell/DesktopIntegration.h"
#include "shell/QuitSignals.h"
#include "shell/SessionBusService.h"

#include <QApplication>
#include <QDBusConnection>
#include <QIcon>
#include <QSystemTrayIcon>

#include <cstdio>
#include <cstring>

using namespace tessaphone;

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], app::DemoApplications::childArgument) == 0)
        return app::DemoApplications::runChild();

    QApplication application(argc, argv);
    QApplication::setOrganizationName("quillmere");
    QApplication::setApplicationName("tessaphone");
    QApplication::setApplicationDisplayName("Tessaphone");
    QApplication::setApplicationVersion(TESSAPHONE_VERSION);
    QApplication::setQuitOnLastWindowClosed(false);

    // One Tessaphone per session: a second start shows the running one and ends here, before the
    // sound server is touched.
    app::SessionBusService sessionBus(QDBusConnection::sessionBus());
    if (sessionBus.start() == app::SessionBusService::Start::handedOver) return 0;

    control::CrashReporter::shared().setVersions(TESSAPHONE_VERSION, TESSAPHONE_VERSION);
    control::CrashReporter::shared().install();

    control::QtExecutor executor;
    platform::SystemClock clock;
    auto audio = app::AudioSystemChoice::choose(executor);
    // After the sound server: its own signal guard stays behind this as the fallback.
    app::QuitSignals quitSignals;
    control::MixerViewModel mixer(executor, *audio.system, clock, nullptr, audio.discovery);
    app::DesktopIntegration desktop(mixer, &sessionBus, {[]() -> QWindow* { return nullptr; }, {}},
                                    app::AutostartEntry(app::AutostartEntry::fromEnvironment()),
                                    QCoreApplication::applicationFilePath());

    const QString status = QString("Tessaphone — %1").arg(QString::fromStdString(audio.description));
    std::fprintf(stderr, "%s\n", status.toUtf8().constData());
    QSystemTrayIcon tray(QIcon::fromTheme(audio.simulated ? "dialog-warning" : "audio-volume-high"));
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray.setToolTip(status);
        tray.show();
    }
    return QApplication::exec();
}
