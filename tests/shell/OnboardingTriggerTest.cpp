/*
 * Tests OnboardingTrigger with a virtual executor, whose clock moves only when advance is called,
 * so the half-second delay before opening can be checked to the hundredth. An in-memory store
 * holds the completed flag, and the opener only counts its calls.
 */
#include "shell/OnboardingTrigger.h"

#include <memory>

#include <gtest/gtest.h>

#include "platform/VirtualExecutor.h"
#include "settings/InMemoryKeyValueStore.h"

namespace tessaphone::app {
namespace {

class OnboardingTriggerTest : public ::testing::Test {
protected:
    platform::VirtualExecutor executor;
    std::shared_ptr<settings::InMemoryKeyValueStore> store = std::make_shared<settings::InMemoryKeyValueStore>();
    int openings = 0;
    // Declared last, the trigger is made after the executor and the store it takes, and it is
    // destroyed before them.
    std::unique_ptr<OnboardingTrigger> trigger =
        std::make_unique<OnboardingTrigger>(executor.main(), store, [this] { ++openings; });
};

TEST_F(OnboardingTriggerTest, OpensHalfASecondAfterAShowing) {
    trigger->showIfNeeded();
    executor.advance(0.49);
    EXPECT_EQ(openings, 0);
    executor.advance(0.01);
    EXPECT_EQ(openings, 1);
    // Once the opening has run, nothing remains scheduled.
    EXPECT_EQ(executor.pendingCount(), 0u);
}

TEST_F(OnboardingTriggerTest, CompletedNeverOpens) {
    store->setBool(OnboardingTrigger::completedKey, true);
    trigger->showIfNeeded();
    executor.advance(5);
    EXPECT_EQ(openings, 0);
}

TEST_F(OnboardingTriggerTest, CompletedWhileTheOpeningWaitsOpensNothing) {
    trigger->showIfNeeded();
    executor.advance(0.3);
    // Completing while an opening is still scheduled stops that opening from calling the opener.
    trigger->complete();
    executor.advance(1);
    EXPECT_EQ(openings, 0);
}

TEST_F(OnboardingTriggerTest, EveryShowingWhileNotCompletedAsksAgain) {
    // Two showings within the delay ask twice; the window opener brings one window forward.
    trigger->showIfNeeded();
    executor.advance(0.2);
    trigger->showIfNeeded();
    executor.advance(1);
    EXPECT_EQ(openings, 2);
    // Closed without completing: the next showing brings it back.
    trigger->showIfNeeded();
    executor.advance(0.5);
    EXPECT_EQ(openings, 3);
}

TEST_F(OnboardingTriggerTest, CompleteStoresTheFlagUnderItsKey) {
    int changes = 0;
    QObject::connect(trigger.get(), &OnboardingTrigger::hasCompletedChanged, [&changes] { ++changes; });
    EXPECT_FALSE(trigger->hasCompleted());
    trigger->complete();
    EXPECT_TRUE(store->boolValue("com.quillmere.tessaphone.hasCompletedOnboarding"));
    EXPECT_TRUE(trigger->hasCompleted());
    // A second complete on a flag that is already set emits no further change.
    trigger->complete();
    EXPECT_EQ(changes, 1);
}

TEST_F(OnboardingTriggerTest, AnOpeningThatOutlivesItsTriggerDoesNothing) {
    trigger->showIfNeeded();
    // The opening is still scheduled when its trigger is destroyed; advancing the clock runs
    // nothing that reaches the opener.
    trigger.reset();
    executor.advance(1);
    EXPECT_EQ(openings, 0);
}

}  // namespace
}  // namespace tessaphone::app
