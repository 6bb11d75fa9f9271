#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "platform/Executor.h"
#include "settings/KeyValueStore.h"

class QJSEngine;
class QQmlEngine;
class QWindow;

namespace tessaphone::app {

// Brings up the introduction shortly after the mixer is shown, for as long as the user has
// not completed it. The flag lives in the settings store, so a completion is seen by every
// later showing, in this run and later ones. QML knows the one the shell makes as the
// singleton Onboarding. Main thread.
class OnboardingTrigger final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Onboarding)
    QML_SINGLETON
    Q_PROPERTY(bool hasCompleted READ hasCompleted NOTIFY hasCompletedChanged)

public:
    static constexpr const char* completedKey = "com.quillmere.tessaphone.hasCompletedOnboarding";
    static constexpr platform::Seconds openDelay{0.5};

    // `openWindow` opens the onboarding window or brings the open one forward, and activates it.
    // The flag lives in `store`, the user's settings.
    OnboardingTrigger(platform::Queue& mainQueue, std::shared_ptr<settings::KeyValueStore> store,
                      std::function<void()> openWindow, QObject* parent = nullptr);
    ~OnboardingTrigger() override;

    // The QML singleton: the one the shell made (null before).
    static OnboardingTrigger* create(QQmlEngine*, QJSEngine*);

    // Called at each showing of the mixer (and once at start): unless completed, opens the
    // window after `openDelay`.
    Q_INVOKABLE void showIfNeeded();
    // Runs showIfNeeded each time `mixerWindow` (the popover) is shown.
    void follow(QWindow& mixerWindow);

    bool hasCompleted() const;
    // Skip and Get Started: the introduction counts as done from now on.
    Q_INVOKABLE void complete();

signals:
    void hasCompletedChanged();

private:
    void openIfStillNeeded();
    settings::KeyValueStore& store() const;

    platform::Queue& mainQueue_;
    std::shared_ptr<settings::KeyValueStore> store_;
    std::function<void()> openWindow_;
    // Delayed openings hold this weakly and do nothing once the trigger is gone.
    std::shared_ptr<OnboardingTrigger*> self_;
};

}  // namespace tessaphone::app
