#include "MixerSingleton.h"

#include <QQmlEngine>

namespace tessaphone::app {

namespace {
control::MixerViewModel* instance = nullptr;
}  // namespace

void MixerSingleton::setInstance(control::MixerViewModel& mixer) {
    // QML never deletes it, nor any of the list models it hands out.
    QQmlEngine::setObjectOwnership(&mixer, QQmlEngine::CppOwnership);
    instance = &mixer;
}

control::MixerViewModel* MixerSingleton::create(QQmlEngine*, QJSEngine*) {
    Q_ASSERT(instance);
    return instance;
}

}  // namespace tessaphone::app
