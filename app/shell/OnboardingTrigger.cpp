#include "shell/OnboardingTrigger.h"

#include <utility>

namespace tessaphone::app {

OnboardingTrigger::OnboardingTrigger(platform::Queue& mainQueue, std::shared_ptr<control::KeyValueStore> store,
                                     std::function<void()> openWindow)
    : mainQueue_(mainQueue),
      store_(std::move(store)),
      openWindow_(std::move(openWindow)),
      self_(std::make_shared<OnboardingTrigger*>(this)) {}

OnboardingTrigger::~OnboardingTrigger() = default;

void OnboardingTrigger::showIfNeeded() {
    if (hasCompleted()) return;
    std::weak_ptr<OnboardingTrigger*> weak = self_;
    mainQueue_.postAfter(openDelay, [weak] {
        if (auto self = weak.lock()) (*self)->openIfStillNeeded();
    });
}

void OnboardingTrigger::openIfStillNeeded() {
    // The user may have finished the introduction while this opening waited.
    if (hasCompleted()) return;
    if (openWindow_) openWindow_();
}

bool OnboardingTrigger::hasCompleted() const { return store_->boolValue(completedKey); }

void OnboardingTrigger::complete() { store_->setBool(completedKey, true); }

}  // namespace tessaphone::app
