#pragma once

#include "engine/AudioDiscovering.h"
#include "engine/PlaybackStartWatch.h"
#include "engine/ServiceStateWatch.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace tessaphone::control::testing {

// Discovery that answers what the test set last (absent = a failed discovery) and counts calls.
// Once told an audio system, it passes on that system's playback starts and service state as the
// real one does.
class FakeDiscovery final : public engine::AudioDiscovering {
public:
    void setResult(std::optional<std::vector<engine::AudioApp>> result) {
        std::lock_guard lock(mutex_);
        result_ = std::move(result);
    }
    int callCount() const { return calls_.load(); }
    // The processes that still run, listed or not; none unless the test says so.
    void setRunning(std::set<platform::ProcessID> pids) {
        std::lock_guard lock(mutex_);
        running_ = std::move(pids);
    }
    bool processRuns(platform::ProcessID pid) override {
        std::lock_guard lock(mutex_);
        return running_.count(pid) > 0;
    }

    std::optional<std::vector<engine::AudioApp>> discoverAudioApps() override {
        ++calls_;
        std::lock_guard lock(mutex_);
        return result_;
    }

    void noticePlaybackStartsOf(platform::AudioSystem& system) { system_ = &system; }
    void setPlaybackStartNotice(platform::Queue& queue, std::function<void()> notice) override {
        watch_.reset();
        if (system_ && notice) watch_ = std::make_unique<engine::PlaybackStartWatch>(*system_, queue, std::move(notice));
    }

    platform::ServiceState serviceState() override {
        return system_ ? system_->serviceState() : platform::ServiceState::running;
    }
    void setServiceStateNotice(platform::Queue& queue, std::function<void()> notice) override {
        serviceWatch_.reset();
        if (system_ && notice)
            serviceWatch_ = std::make_unique<engine::ServiceStateWatch>(*system_, queue, std::move(notice));
    }

private:
    platform::AudioSystem* system_ = nullptr;
    std::unique_ptr<engine::ServiceStateWatch> serviceWatch_;
    std::unique_ptr<engine::PlaybackStartWatch> watch_;
    std::mutex mutex_;
    std::optional<std::vector<engine::AudioApp>> result_ = std::vector<engine::AudioApp>{};
    std::set<platform::ProcessID> running_;
    std::atomic<int> calls_ = 0;
};

}  // namespace tessaphone::control::testing
