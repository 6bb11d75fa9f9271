#pragma once

#include <functional>
#include <memory>

#include "control/KeyValueStore.h"
#include "platform/Executor.h"

namespace tessaphone::app {

// Brings up the introduction shortly after the mixer is shown, for as long as the user has
// not completed it. The flag lives in the settings store, so a completion is seen by every
// later showing, in this run and later ones.
class OnboardingTrigger {
public:
    static constexpr const char* completedKey = "com.quillmere.tessaphone.hasCompletedOnboarding";
    static constexpr platform::Seconds openDelay{0.5};

    // `openWindow` opens the onboarding window or brings the open one forward, and activates it.
    OnboardingTrigger(platform::Queue& mainQueue, std::shared_ptr<control::KeyValueStore> store,
                      std::function<void()> openWindow);
    ~OnboardingTrigger();
    OnboardingTrigger(const OnboardingTrigger&) = delete;
    OnboardingTrigger& operator=(const OnboardingTrigger&) = delete;

    // Called at each showing of the mixer (and once at start): unless completed, opens the
    // window after `openDelay`.
    void showIfNeeded();

    bool hasCompleted() const;
    // Skip and Get Started: the introduction counts as done from now on.
    void complete();

private:
    void openIfStillNeeded();

    platform::Queue& mainQueue_;
    std::shared_ptr<control::KeyValueStore> store_;
    std::function<void()> openWindow_;
    // Delayed openings hold this weakly and do nothing once the trigger is gone.
    std::shared_ptr<OnboardingTrigger*> self_;
};

}  // namespace tessaphone::app
