#pragma once

class QQmlEngine;

namespace tessaphone::app {

// The QML module Tessaphone.Shell as an engine sees it. Its types are registered when an engine
// first imports the module; registering them by hand beside that would make a second set of
// types, and with it a second instance of each singleton: one for C++, another for QML.
class ShellModule {
public:
    // The id of the module's type `name`, imported into `engine` first when no engine has yet.
    static int typeId(QQmlEngine& engine, const char* name);
};

}  // namespace tessaphone::app
