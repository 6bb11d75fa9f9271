#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// What the "Check for Updates" button shows and asks: whether a check can start (and, when it
// never can, why), the answer of the last check, and the check itself. The program's is
// SoftwareUpdater; view tests give a stand-in.
class UpdateChecker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The update checker is SoftwareUpdater")
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(QString unavailableReason READ unavailableReason NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(QString resultText READ resultText NOTIFY resultTextChanged)

public:
    using QObject::QObject;

    virtual bool canCheckForUpdates() const = 0;
    // Empty while a check can start or will once the one running ends.
    virtual QString unavailableReason() const = 0;
    // The answer of the last check, as plain text; empty before the first.
    virtual QString resultText() const = 0;
    // The answer arrives in resultText and checkFinished. Does nothing while a check cannot start.
    Q_INVOKABLE virtual void checkForUpdates() = 0;

signals:
    void canCheckForUpdatesChanged();
    void resultTextChanged();
    // A check has ended; resultText holds its answer.
    void checkFinished();
};

}  // namespace tessaphone::app
