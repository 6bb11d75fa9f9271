#include "platform/Log.h"

#include "MixerProgram.h"

#include "control/CrashReporter.h"
#include "shell/TessaphoneIntentBridge.h"

#include <QCoreApplication>

#include <cstdio>

namespace tessaphone::app {

bool MixerProgram::installCrashReporter() {
    control::CrashReporter::shared().setVersions(TESSAPHONE_VERSION, TESSAPHONE_VERSION);
    control::CrashReporter::shared().install();
    return true;
}

MixerProgram::MixerProgram()
    : audio_(AudioSystemChoice::choose(executor_)),
      mixer_(executor_, *audio_.system, clock_, nullptr, audio_.discovery),
      launchAtLogin_(mixer_, AutostartEntry(AutostartEntry::fromEnvironment()), QCoreApplication::applicationFilePath()),
      shell_(mixer_, status()) {
    TessaphoneIntentBridge::init(&mixer_);
    std::fprintf(stderr, "%s\n", status().toUtf8().constData());
}

QString MixerProgram::status() const {
    return QStringLiteral("Tessaphone — %1").arg(QString::fromStdString(audio_.description));
}

}  // namespace tessaphone::app
