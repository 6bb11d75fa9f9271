// bench_WakeFloor [SECONDS]: an event loop whose only work is a repeating timer of 1/60 s on the
// program's own executor, the pace of the level loop while a window is shown. Run beside the
// program by bench/console-cpu, it shows what that pace alone costs on the machine (each wake-up
// is a context switch and a pass through the event loop), before any tick does any work.

#include "exec/QtExecutor.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdlib>

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 86400;
    tessaphone::exec::QtExecutor executor;
    int ticks = 0;
    const auto timer = executor.main().scheduleRepeating(tessaphone::platform::Seconds(1.0 / 60.0), [&] { ++ticks; });
    QTimer::singleShot(seconds * 1000, &application, &QCoreApplication::quit);
    return application.exec() == 0 && ticks > 0 ? 0 : 1;
}
