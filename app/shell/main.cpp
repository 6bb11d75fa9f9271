// The mixer's entry: the application object, the always-dark look, then the running mixer
// (MixerProgram), whose destruction at the end of the event loop is the orderly quit.
#include "shell/DemoApplications.h"
#include "shell/MixerProgram.h"
#include "ui/DarkAppearance.h"
#include "ui/IconCatalog.h"

#include <QApplication>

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
    app::IconCatalog::useFallbackTheme();
    QApplication::setWindowIcon(app::IconCatalog::appIcon());
    app::useDarkAppearance();

    app::MixerProgram program;
    program.start();
    return QApplication::exec();
}
