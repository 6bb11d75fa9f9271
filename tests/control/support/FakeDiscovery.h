#pragma once

#include "engine/AudioDiscovering.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace tessaphone::control::testing {

// Discovery that answers what the test set last (absent = a failed discovery) and counts calls.
class FakeDiscovery final : public engine::AudioDiscovering {
public:
    void setResult(std::optional<std::vector<engine::AudioApp>> result) {
        std::lock_guard lock(mutex_);
        result_ = std::move(result);
    }
    int callCount() const { return calls_.load(); }

    std::optional<std::vector<engine::AudioApp>> discoverAudioApps() override {
        ++calls_;
        std::lock_guard lock(mutex_);
        return result_;
    }

private:
    std::mutex mutex_;
    std::optional<std::vector<engine::AudioApp>> result_ = std::vector<engine::AudioApp>{};
    std::atomic<int> calls_ = 0;
};

}  // namespace tessaphone::control::testing
