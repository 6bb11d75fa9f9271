#pragma once

#include "support/MixerTestFixture.h"

#include <string>
#include <vector>

namespace tessaphone::control::testing {

// A started controller whose discovery notices playback starts as the real one does, with what
// its tap engine was asked and what its settings store kept.
class RefreshLoopTest : public MixerTest {
protected:
    RefreshLoopTest() { discovery->noticePlaybackStartsOf(audio); }

    // Builds the controller with its refresh loop; its first refresh lists `apps`.
    MixerViewModel& start(const std::vector<engine::AudioApp>& apps) {
        discovery->setResult(apps);
        auto& m = makeStarted();
        executor.runUntilIdle();
        return m;
    }

    std::vector<std::string> callsNamed(const std::string& name) const { return taps->callsNamed(name); }
    bool savedAsTapped(const std::string& key) const {
        auto found = store->records.find(key);
        return found != store->records.end() && found->second.isTapped;
    }
};

}  // namespace tessaphone::control::testing
