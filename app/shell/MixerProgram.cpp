#include "platform/Log.h"

#include "MixerProgram.h"

#include "PopoverHost.h"
#include "control/CrashReporter.h"

#include <QCoreApplication>

#include <cstdio>

namespace tessaphone::app {

bool MixerProgram::installCrashReporter() {
    control::CrashReporter::shared().setVersions(TESSAPHONE_VERSION, TESSAPHONE_VERSION);
    control::CrashReporter::shared().install();
    return true;
}

MixerProgram::MixerProgram(SessionBusService* sessionBus)
    : audio_(AudioSystemChoice::choose(executor_)),
      mixer_(executor_, *audio_.system, clock_, nullptr, audio_.discovery),
      desktop_(mixer_, sessionBus, [this] { shell_.popover().show(); },
               AutostartEntry(AutostartEntry::fromEnvironment()), QCoreApplication::applicationFilePath()),
      shell_(mixer_, status()) {
    std::fprintf(stderr, "%s\n", status().toUtf8().constData());
}

QString MixerProgram::status() const {
    return QStringLiteral("Tessaphone — %1").arg(QString::fromStdString(audio_.description));
}

}  // namespace tessaphone::app
