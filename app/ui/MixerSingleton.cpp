/*
 * Registers the single mixer controller as a QML singleton and its three list-model types as
 * uncreatable, so QML can read their roles and properties but never construct them.
 */
#include "platform/Log.h"

#include "MixerSingleton.h"

#include "control/AppListModel.h"
#include "control/MixerViewModel.h"
#include "control/OutputDevicesModel.h"
#include "control/ProfilesModel.h"

#include <QQmlEngine>

namespace tessaphone::app {

void registerMixerSingleton(control::MixerViewModel& mixer) {
    constexpr const char* uri = "Tessaphone.Control";
    // CppOwnership stops a QML engine from deleting a controller it did not create.
    QQmlEngine::setObjectOwnership(&mixer, QQmlEngine::CppOwnership);
    qmlRegisterSingletonInstance(uri, 1, 0, "Mixer", &mixer);
    const QString fromMixer = QStringLiteral("Lists come from Mixer");
    qmlRegisterUncreatableType<control::AppListModel>(uri, 1, 0, "AppListModel", fromMixer);
    qmlRegisterUncreatableType<control::OutputDevicesModel>(uri, 1, 0, "OutputDevicesModel", fromMixer);
    qmlRegisterUncreatableType<control::ProfilesModel>(uri, 1, 0, "ProfilesModel", fromMixer);
}

}  // namespace tessaphone::app
