#include "platform/Log.h"

#include "MixerSingleton.h"

#include "control/MixerViewModel.h"

#include <QQmlEngine>

namespace tessaphone::app {

void registerMixerSingleton(control::MixerViewModel& mixer) {
    QQmlEngine::setObjectOwnership(&mixer, QQmlEngine::CppOwnership);
    qmlRegisterSingletonInstance("Tessaphone.Ui", 1, 0, "Mixer", &mixer);
}

}  // namespace tessaphone::app
