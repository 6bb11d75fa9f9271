#pragma once

#include "shell/AutostartEntry.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tessaphone::control {
class MixerViewModel;
}

namespace tessaphone::app {

// The launch-at-login switch's operation. At construction the controller's launchAtLogin flag
// takes the real state of the autostart entry; the switch flips the flag, then calls
// setLaunchAtLogin, after which the flag shows the state the entry really has. QML knows the one
// the shell makes as the singleton LaunchAtLogin. Main thread.
class LaunchAtLogin : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    LaunchAtLogin(control::MixerViewModel& viewModel, AutostartEntry entry, QString executable, QObject* parent = nullptr);
    ~LaunchAtLogin() override;

    // The QML singleton: the one the shell made (null before).
    static LaunchAtLogin* create(QQmlEngine*, QJSEngine*);

    // Writes (true) or removes (false) the autostart entry. A failure is logged as
    // "Launch at login error: …" (category "appSetup"); the controller's flag goes back to the
    // real state either way.
    Q_INVOKABLE void setLaunchAtLogin(bool enabled);

private:
    QPointer<control::MixerViewModel> viewModel_;
    AutostartEntry entry_;
    QString executable_;
};

}  // namespace tessaphone::app
