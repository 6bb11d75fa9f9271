/*
 * Registers the trigger as the QML singleton through a file-scope pointer. It opens the onboarding
 * window after a delay through the main queue, and keeps the completed flag in the settings store,
 * which each check reads afresh.
 */
#include "shell/OnboardingTrigger.h"

#include <utility>

#include <QQmlEngine>
#include <QWindow>

namespace tessaphone::app {

namespace {
OnboardingTrigger* currentOnboardingTrigger = nullptr;
}

OnboardingTrigger::OnboardingTrigger(platform::Queue& mainQueue, std::shared_ptr<settings::KeyValueStore> store,
                                     std::function<void()> openWindow, QObject* parent)
    : QObject(parent),
      mainQueue_(mainQueue),
      store_(std::move(store)),
      openWindow_(std::move(openWindow)),
      self_(std::make_shared<OnboardingTrigger*>(this)) {
    currentOnboardingTrigger = this;
}

OnboardingTrigger::~OnboardingTrigger() {
    if (currentOnboardingTrigger == this) currentOnboardingTrigger = nullptr;
}

OnboardingTrigger* OnboardingTrigger::create(QQmlEngine*, QJSEngine*) {
    if (currentOnboardingTrigger) QQmlEngine::setObjectOwnership(currentOnboardingTrigger, QQmlEngine::CppOwnership);
    return currentOnboardingTrigger;
}

void OnboardingTrigger::showIfNeeded() {
    if (hasCompleted()) return;
    // Only a weak handle travels with the delayed task; once self_ dies with the trigger, lock
    // fails and the task does nothing.
    std::weak_ptr<OnboardingTrigger*> weak = self_;
    mainQueue_.postAfter(openDelay, [weak] {
        if (auto self = weak.lock()) (*self)->openIfStillNeeded();
    });
}

void OnboardingTrigger::follow(QWindow& mixerWindow) {
    // Each time the window becomes visible, a new delayed opening is queued; hiding the window
    // does nothing.
    connect(&mixerWindow, &QWindow::visibleChanged, this, [this](bool visible) {
        if (visible) showIfNeeded();
    });
}

void OnboardingTrigger::openIfStillNeeded() {
    // The user may have finished the introduction while this opening waited.
    if (hasCompleted()) return;
    if (openWindow_) openWindow_();
}

settings::KeyValueStore& OnboardingTrigger::store() const { return *store_; }

bool OnboardingTrigger::hasCompleted() const { return store().boolValue(completedKey); }

void OnboardingTrigger::complete() {
    const bool was = hasCompleted();
    store().setBool(completedKey, true);
    // Emits only on the change from not completed to completed; a repeated completion stays
    // silent.
    if (!was) emit hasCompletedChanged();
}

}  // namespace tessaphone::app
