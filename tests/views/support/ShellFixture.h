#pragma once

#include "crash/CrashReporter.h"
#include "platform/Log.h"
#include "platform/VirtualExecutor.h"
#include "shell/AboutModel.h"
#include "shell/OnboardingTrigger.h"
#include "shell/PopoverHost.h"
#include "shell/WindowManager.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace tessaphone::app::testing {

// The shell's singletons as the about and onboarding view tests need them, known to QML as the
// singleton ShellFixture of Tessaphone.Testing: the onboarding trigger on virtual time, and the
// about model on a crash reporter over a scratch folder, with a build that recorded no build
// number and a URL opener that only records what it was given.
class ShellFixture final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList openedURLs READ openedURLs NOTIFY openedURLsChanged)
    Q_PROPERTY(bool openerSucceeds MEMBER openerSucceeds_)
    Q_PROPERTY(int onboardingRequests READ onboardingRequests NOTIFY onboardingRequested)

public:
    ShellFixture();
    ~ShellFixture() override;

    static ShellFixture& shared();

    QStringList openedURLs() const { return openedURLs_; }
    int onboardingRequests() const { return onboardingRequests_; }

    // A fresh crash folder: with one exception report when `withReport`, and `supportAddress`
    // as the address the mail goes to (empty: none set).
    Q_INVOKABLE void resetCrashFolder(bool withReport, const QString& supportAddress);
    // How many crash files wait in the crash folder, and how many lie in its "sent" folder.
    Q_INVOKABLE int waitingReports() const;
    Q_INVOKABLE int sentReports() const;

    // Makes the trigger follow the mixer window of `qmlObject`'s engine and open that engine's
    // onboarding window, as the program does.
    Q_INVOKABLE void attach(QObject* qmlObject);
    // How many visible windows carry `title`.
    Q_INVOKABLE int visibleWindowsTitled(const QString& title) const;
    // Moves the trigger's virtual time on by `seconds`.
    Q_INVOKABLE void advance(double seconds);
    // Forgets recorded openings and pending work.
    Q_INVOKABLE void resetOnboarding();

signals:
    void openedURLsChanged();
    // The trigger asked for the onboarding window.
    void onboardingRequested();

private:
    platform::VirtualExecutor executor_;
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<crash::CrashReporter> reporter_;
    std::unique_ptr<AboutModel> about_;
    std::unique_ptr<OnboardingTrigger> onboarding_;
    QPointer<WindowManager> windows_;
    QPointer<PopoverHost> mixer_;
    QPointer<QWindow> followed_;
    QStringList openedURLs_;
    bool openerSucceeds_ = true;
    int onboardingRequests_ = 0;
};

}  // namespace tessaphone::app::testing
