/*
 * Gives tests one QCoreApplication, reusing one that already exists, and a loop that pumps events
 * until a condition holds or time runs out.
 */
#include "support/QtTestApp.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

namespace tessaphone::control::testing {

QCoreApplication& qtTestApp() {
    // These are static because QCoreApplication keeps argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "tessaphone-tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *app;
}

bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        // At the timeout the condition is read once more, so it counts if it came true during the
        // last round.
        if (elapsed.elapsed() >= timeout.count()) return done();
        // Each round handles events for at most 5 ms, then sleeps 1 ms before checking again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace tessaphone::control::testing
