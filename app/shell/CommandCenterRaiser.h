#pragma once

#include <QObject>
#include <QWindow>

#include <functional>

namespace tessaphone::app {

// The one observer of toggleCommandCenter: each post brings up the console, whether or not the
// popover was ever shown. A closed console is opened, an open one raised and activated; the
// console is never closed by it. Main thread.
class CommandCenterRaiser final : public QObject {
    Q_OBJECT
public:
    // `openConsole` opens the console window (or returns it when it is already open).
    explicit CommandCenterRaiser(std::function<QWindow*()> openConsole, QObject* parent = nullptr);

    void bringUp();

private:
    std::function<QWindow*()> openConsole_;
};

}  // namespace tessaphone::app
