/*
 * Finds a Tessaphone.Shell type id, first compiling a throwaway component that imports the module
 * when the type is not yet registered.
 */
#include "platform/Log.h"

#include "ShellModule.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace tessaphone::app {

int ShellModule::typeId(QQmlEngine& engine, const char* name) {
    constexpr const char* uri = "Tessaphone.Shell";
    if (const int type = qmlTypeId(uri, 1, 0, name); type >= 0) return type;
    QQmlComponent importer(&engine);
    importer.setData("import QtQml\nimport Tessaphone.Shell\nQtObject {}\n", QUrl());
    if (importer.isError())
        platform::Log("appSetup").error("Cannot import %s: %s", uri, importer.errorString().toUtf8().constData());
    // Still negative if the import failed.
    return qmlTypeId(uri, 1, 0, name);
}

}  // namespace tessaphone::app
