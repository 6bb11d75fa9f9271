// Re-routing a tap to another output device, and the reaction to the system's device changes.

#include "engine/AudioTapManager.h"

namespace tessaphone::engine {

bool AudioTapManager::routeToDevice(ProcessID pid, std::optional<std::string> deviceUID) {
    Guard guard(*this);
    auto state = find(pid);
    if (!state) return false;

    const float volume = state->volume.load(std::memory_order_relaxed);
    const bool muted = state->isMuted.load(std::memory_order_relaxed);

    // Tear down the output side; the process tap stays.
    stopIOProc(*state);
    state->btOutputDeviceID = 0;
    if (state->mixDeviceID != 0) {
        audioSystem_.destroyAggregateDevice(state->mixDeviceID);
        // Never left naming a destroyed device: callers would take the dead tap for a live one.
        state->mixDeviceID = 0;
    }
    // The levels and counters describe the device just destroyed. Whatever follows — the
    // requested device, the fallback or nothing — starts them afresh, so a tap left without a
    // callback reads as one whose callback never ran.
    state->resetReadings();

    if (auto aggregate = createAggregateDevice(state->tapUUID, pid, deviceUID)) {
        state->mixDeviceID = aggregate->aggregateID;
        state->outputDeviceUID = deviceUID;
        state->volume.store(volume, std::memory_order_relaxed);
        state->isMuted.store(muted, std::memory_order_relaxed);
        if (aggregate->bluetoothOutputID != 0) state->btOutputDeviceID = aggregate->bluetoothOutputID;
        resetOutputVolume(aggregate->aggregateID);
        auto callbackID = startIOProc(state);
        if (!callbackID) return false;
        state->callbackID = *callbackID;
        guard.unlock();
        log_.info("Routed PID %d to device: %s", pid, deviceUID ? deviceUID->c_str() : "default");
        return true;
    }

    // The requested device cannot be used: keep the tap audible on the default output, and
    // report false because the requested device is not in use.
    if (auto fallback = createAggregateDevice(state->tapUUID, pid, std::nullopt)) {
        state->mixDeviceID = fallback->aggregateID;
        state->outputDeviceUID.reset();
        if (fallback->bluetoothOutputID != 0) state->btOutputDeviceID = fallback->bluetoothOutputID;
        if (auto callbackID = startIOProc(state)) state->callbackID = *callbackID;
    }
    return false;
}

// ---- Listeners ------------------------------------------------------------------------------------

void AudioTapManager::installDeviceListeners() {
    listenerContext_ = std::make_unique<ListenerContext>(ListenerContext{&executor_.main(), token_});
    deviceListenerInstalled_ =
        audioSystem_.addPropertyListener(platform::kAudioObjectSystemObject, platform::kDeviceListAddress,
                                         &deviceListListenerProc, listenerContext_.get()) == platform::noErr;
    defaultOutputListenerInstalled_ =
        audioSystem_.addPropertyListener(platform::kAudioObjectSystemObject, platform::kDefaultOutputAddress,
                                         &defaultOutputListenerProc, listenerContext_.get()) == platform::noErr;
    if (auto defaultID = defaultOutputDeviceID()) lastDefaultOutputUID_ = deviceUIDProperty(*defaultID);
    const std::string line = std::string("🎧 Listeners: devices=") + (deviceListenerInstalled_ ? "✅" : "❌") +
                             " default=" + (defaultOutputListenerInstalled_ ? "✅" : "❌") + "\n";
    log_.debug("%s", line.c_str());
}

void AudioTapManager::removeDeviceListeners() {
    // Removal waits for a notification under way, so the context outlives every call that uses it.
    if (deviceListenerInstalled_) {
        audioSystem_.removePropertyListener(platform::kAudioObjectSystemObject, platform::kDeviceListAddress,
                                            &deviceListListenerProc, listenerContext_.get());
        deviceListenerInstalled_ = false;
    }
    if (defaultOutputListenerInstalled_) {
        audioSystem_.removePropertyListener(platform::kAudioObjectSystemObject, platform::kDefaultOutputAddress,
                                            &defaultOutputListenerProc, listenerContext_.get());
        defaultOutputListenerInstalled_ = false;
    }
}

platform::OSStatus AudioTapManager::deviceListListenerProc(AudioObjectID, std::uint32_t,
                                                           const platform::AudioObjectPropertyAddress*, void* clientData) {
    return propertyListenerTrampoline(clientData, &AudioTapManager::handleDeviceListChanged);
}

platform::OSStatus AudioTapManager::defaultOutputListenerProc(AudioObjectID, std::uint32_t,
                                                              const platform::AudioObjectPropertyAddress*,
                                                              void* clientData) {
    return propertyListenerTrampoline(clientData, &AudioTapManager::handleDefaultOutputChange);
}

platform::OSStatus AudioTapManager::propertyListenerTrampoline(void* clientData, void (AudioTapManager::*handler)()) {
    // Runs on the audio system's notification thread: only hands the work to the main queue.
    if (clientData == nullptr) return platform::noErr;
    const auto& context = *static_cast<const ListenerContext*>(clientData);
    context.mainQueue->post([weak = context.token, handler] {
        if (auto token = weak.lock()) (token->manager->*handler)();
    });
    return platform::noErr;
}

// ---- Device-list changes --------------------------------------------------------------------------

bool AudioTapManager::serverLost() {
    // While the sound server is away, its devices are gone with it: that is no change of the
    // user's, and the server brings the taps back on the outputs they had. Nothing is re-routed
    // onto a server that is not there.
    return audioSystem_.serviceState() == platform::ServiceState::lost;
}

std::set<platform::AudioObjectID> AudioTapManager::currentDeviceIDs() {
    auto list = audioSystem_.devices();
    if (!list.ok()) return {};
    return std::set<AudioObjectID>(list.value.begin(), list.value.end());
}

void AudioTapManager::handleDeviceListChanged() {
    if (serverLost()) return;
    std::vector<ProcessID> lost;
    {
        Guard guard(*this);
        reportFirstCycles();
        const std::set<AudioObjectID> present = currentDeviceIDs();
        for (auto& [pid, state] : activeTaps) {
            if (state->btOutputDeviceID != 0 && !present.count(state->btOutputDeviceID)) {
                const std::string line = "⚠️ BT device " + std::to_string(state->btOutputDeviceID) +
                                         " disconnected for PID " + std::to_string(pid) + "\n";
                log_.debug("%s", line.c_str());
                state->btOutputDeviceID = 0;
                lost.push_back(pid);
                continue;
            }
            if (state->mixDeviceID != 0) {
                auto active = audioSystem_.activeSubDevices(state->mixDeviceID);
                if (active.ok() && !active.value.empty() && active.value.front() != 0 &&
                    !present.count(active.value.front())) {
                    const std::string line = "⚠️ Aggregate output device " + std::to_string(active.value.front()) +
                                             " disappeared for PID " + std::to_string(pid) + "\n";
                    log_.debug("%s", line.c_str());
                    state->btOutputDeviceID = 0;
                    lost.push_back(pid);
                    continue;
                }
            }
            if (state->callbackID && !present.count(state->mixDeviceID)) {
                const std::string line = "⚠️ Audio device " + std::to_string(state->mixDeviceID) +
                                         " no longer in device list for PID " + std::to_string(pid) + "\n";
                log_.debug("%s", line.c_str());
                lost.push_back(pid);
            }
        }
    }
    if (lost.empty()) return;
    postWeakly(kDeviceListRerouteDelay,
               [pids = std::move(lost)](AudioTapManager& self) { self.rerouteToDefaultOutput(pids); });
}

void AudioTapManager::rerouteToDefaultOutput(std::vector<ProcessID> pids) {
    if (serverLost()) return;
    std::vector<ProcessID> failed;
    for (ProcessID pid : pids) {
        const std::string line = "🔄 Re-routing PID " + std::to_string(pid) + " to default output after device disconnect\n";
        log_.debug("%s", line.c_str());
        if (!routeToDevice(pid, std::nullopt)) failed.push_back(pid);
    }
    if (failed.empty()) return;
    postWeakly(kRerouteRetryDelay, [pids = std::move(failed)](AudioTapManager& self) { self.retryReroute(pids); });
}

void AudioTapManager::retryReroute(std::vector<ProcessID> pids) {
    if (serverLost()) return;
    for (ProcessID pid : pids) {
        const std::string line = "🔄 Retry re-routing PID " + std::to_string(pid) + " after device disconnect\n";
        log_.debug("%s", line.c_str());
        if (!routeToDevice(pid, std::nullopt)) {
            const std::string failedLine =
                "❌ Re-route failed for PID " + std::to_string(pid) + " — tap may need manual re-tap\n";
            log_.debug("%s", failedLine.c_str());
        }
    }
}

// ---- Default-output changes -----------------------------------------------------------------------

void AudioTapManager::handleDefaultOutputChange() {
    if (serverLost()) return;
    std::optional<std::string> current;
    std::optional<std::string> previous;
    std::vector<ProcessID> following;
    {
        Guard guard(*this);
        reportFirstCycles();
        if (auto defaultID = defaultOutputDeviceID()) current = deviceUIDProperty(*defaultID);
        previous = lastDefaultOutputUID_;
        if (current == previous) return;
        lastDefaultOutputUID_ = current;
        const std::string line =
            "🔊 Default output changed: " + previous.value_or("nil") + " → " + current.value_or("nil") + "\n";
        log_.debug("%s", line.c_str());
        for (const auto& [pid, state] : activeTaps)
            if (!state->outputDeviceUID) following.push_back(pid);
    }
    if (following.empty()) return;
    postWeakly(kDefaultOutputRebuildDelay, [pids = std::move(following), current, previous](AudioTapManager& self) {
        if (self.serverLost()) {
            // The output went as the server began to go away: the one before still holds once
            // it is back, and nothing is rebuilt onto a server that is not there.
            Guard guard(self);
            if (self.lastDefaultOutputUID_ == current) self.lastDefaultOutputUID_ = previous;
            return;
        }
        self.rebuildTapsForDefaultOutput(pids, current);
    });
}

void AudioTapManager::rebuildTapsForDefaultOutput(std::vector<ProcessID> pids, std::optional<std::string> uid) {
    for (ProcessID pid : pids) {
        const std::string line =
            "🔄 Rebuilding PID " + std::to_string(pid) + " for new default output " + uid.value_or("default") + "\n";
        log_.debug("%s", line.c_str());
        routeToDevice(pid, std::nullopt);
    }
}

}  // namespace tessaphone::engine
