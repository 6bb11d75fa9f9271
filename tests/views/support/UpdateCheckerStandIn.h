#pragma once

#include "shell/UpdateChecker.h"

#include <QString>

namespace tessaphone::app::testing {

// Stands in for the updater, known to QML as UpdateCheckerStandIn of Tessaphone.Testing: the test
// sets whether a check can start, and a check runs until the test finishes it.
class UpdateCheckerStandIn : public UpdateChecker {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates WRITE setCanCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(QString unavailableReason READ unavailableReason WRITE setUnavailableReason NOTIFY canCheckForUpdatesChanged)
    Q_PROPERTY(int checks MEMBER checks_)

public:
    using UpdateChecker::UpdateChecker;

    bool canCheckForUpdates() const override { return canCheck_; }
    void setCanCheckForUpdates(bool canCheck);
    QString unavailableReason() const override { return unavailableReason_; }
    void setUnavailableReason(const QString& reason);
    QString resultText() const override { return resultText_; }

    // Counts the check and holds it running.
    Q_INVOKABLE void checkForUpdates() override;
    // Ends the running check with `text` as its answer.
    Q_INVOKABLE void finish(const QString& text);

private:
    bool canCheck_ = true;
    QString unavailableReason_;
    QString resultText_;
    int checks_ = 0;
};

}  // namespace tessaphone::app::testing
