/*
 * Lets view tests drive an update check by hand. checkForUpdates counts the call and disables
 * checking. finish stores the result text, re-enables checking, then signals that the check
 * finished. The reason setter shares the canCheckForUpdates change signal.
 */
#include "support/UpdateCheckerStandIn.h"

#include <QCoreApplication>
#include <QQmlEngine>

namespace tessaphone::app::testing {

void UpdateCheckerStandIn::setCanCheckForUpdates(bool canCheck) {
    canCheck_ = canCheck;
    emit canCheckForUpdatesChanged();
}

void UpdateCheckerStandIn::setUnavailableReason(const QString& reason) {
    unavailableReason_ = reason;
    emit canCheckForUpdatesChanged();
}

void UpdateCheckerStandIn::checkForUpdates() {
    ++checks_;
    setCanCheckForUpdates(false);
}

void UpdateCheckerStandIn::finish(const QString& text) {
    resultText_ = text;
    emit resultTextChanged();
    setCanCheckForUpdates(true);
    emit checkFinished();
}

namespace {

void registerUpdateCheckerStandIn() {
    qmlRegisterType<UpdateCheckerStandIn>("Tessaphone.Testing", 1, 0, "UpdateCheckerStandIn");
}

// Registers the type with QML at application startup, before any test file imports
// Tessaphone.Testing.
Q_COREAPP_STARTUP_FUNCTION(registerUpdateCheckerStandIn)

}  // namespace

}  // namespace tessaphone::app::testing
