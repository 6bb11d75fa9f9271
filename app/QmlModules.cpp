// The QML modules are static libraries: each plugin must be named once in the final program.
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tessaphone_ControlPlugin)
Q_IMPORT_QML_PLUGIN(Tessaphone_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tessaphone_PopoverPlugin)
Q_IMPORT_QML_PLUGIN(Tessaphone_ConsolePlugin)
Q_IMPORT_QML_PLUGIN(Tessaphone_Console_PanelsPlugin)
Q_IMPORT_QML_PLUGIN(Tessaphone_ShellPlugin)
