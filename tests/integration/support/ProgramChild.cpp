/*
 * Runs the mixer program inside a child process and ends that process without returning to the
 * caller. The Qt platform settings are made before the application exists. The application and
 * program live in an inner scope, so both are destroyed before output is flushed.
 */
#include "platform/Log.h"

#include "support/ProgramChild.h"

#include "shell/MixerProgram.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace tessaphone::testing {

void runProgramInChild(const std::function<void(app::MixerProgram&)>& body) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    // QApplication keeps references to argc and argv for its whole lifetime, so they must outlive
    // it.
    static int argc = 1;
    static char name[] = "tessaphone";
    static char* argv[] = {name, nullptr};
    int status = 0;
    {
        QApplication application(argc, argv);
        QApplication::setOrganizationName("quillmere");
        QApplication::setApplicationName("tessaphone");
        QApplication::setQuitOnLastWindowClosed(false);
        app::QuickBackendChoice quickBackend;
        app::MixerProgram program(quickBackend);
        body(program);
        status = QApplication::exec();
    }
    std::fflush(nullptr);
    // _Exit skips static destructors and atexit handlers and does not flush stdio, hence the flush
    // just before.
    std::_Exit(status);
}

}  // namespace tessaphone::testing
