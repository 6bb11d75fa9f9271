#pragma once

#include <QtQml/qqml.h>

#include "control/MixerViewModel.h"

class QJSEngine;
class QQmlEngine;

namespace tessaphone::app {

// The one controller as the QML singleton Mixer (import Tessaphone.Control, then
// Mixer.masterVolume, Mixer.applications, Mixer.toggleMute(pid) …), declared to QML's type
// system so that qmllint and the language server know its properties and operations. The program
// (or a view test) names the controller before the first QML is loaded; every engine gets that one.
struct MixerSingleton {
    Q_GADGET
    QML_FOREIGN(tessaphone::control::MixerViewModel)
    QML_NAMED_ELEMENT(Mixer)
    QML_SINGLETON

public:
    // The controller must outlive every QML engine.
    static void setInstance(control::MixerViewModel& mixer);
    static control::MixerViewModel* create(QQmlEngine* engine, QJSEngine*);
};

}  // namespace tessaphone::app
