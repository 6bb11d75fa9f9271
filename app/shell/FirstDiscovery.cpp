#include "platform/Log.h"

#include "shell/FirstDiscovery.h"

#include "control/MixerViewModel.h"

#include <QEventLoop>
#include <QTimer>

namespace tessaphone::app {

bool waitForFirstDiscovery(control::MixerViewModel& mixer, double maxSeconds) {
    QEventLoop loop;
    bool applied = false;
    QObject::connect(&mixer, &control::MixerViewModel::discoveryApplied, &loop, [&] {
        applied = true;
        loop.quit();
    });
    QTimer::singleShot(static_cast<int>(maxSeconds * 1000), &loop, &QEventLoop::quit);
    // Socket notifiers wait for the main loop: a quit signal arriving now must reach the loop
    // that can quit.
    loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    if (!applied)
        platform::Log("appSetup").error("No discovery result %.1f s after start; building the windows", maxSeconds);
    return applied;
}

}  // namespace tessaphone::app
