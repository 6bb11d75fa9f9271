#pragma once

#include <QtQml/qqml.h>

#include "control/AppListModel.h"
#include "control/KeyedListModel.h"
#include "control/OutputDevicesModel.h"
#include "control/ProfilesModel.h"

namespace tessaphone::app {

// The controller's list models as QML sees them: their roles and properties are known to QML's
// tools, and only Mixer hands them out.

// The base of every list here and of the views' own lists: through it QML's tools know them for
// list models.
struct KeyedListModelType {
    Q_GADGET
    QML_FOREIGN(tessaphone::control::KeyedListModel)
    QML_ANONYMOUS
};

struct AppListModelType {
    Q_GADGET
    QML_FOREIGN(tessaphone::control::AppListModel)
    QML_NAMED_ELEMENT(AppListModel)
    QML_UNCREATABLE("Lists come from Mixer")
};

struct OutputDevicesModelType {
    Q_GADGET
    QML_FOREIGN(tessaphone::control::OutputDevicesModel)
    QML_NAMED_ELEMENT(OutputDevicesModel)
    QML_UNCREATABLE("Lists come from Mixer")
};

struct ProfilesModelType {
    Q_GADGET
    QML_FOREIGN(tessaphone::control::ProfilesModel)
    QML_NAMED_ELEMENT(ProfilesModel)
    QML_UNCREATABLE("Lists come from Mixer")
};

}  // namespace tessaphone::app
