// Master volume and mute-all: the master volume is the volume of the real output devices (the
// default output and every device an application is routed to), never a gain inside the mixer.

#include "control/MixerViewModel.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace tessaphone::control {

namespace {

// A master volume at or below this counts as silent: raising the volume above it clears mute-all,
// and mute-all remembers a volume only above it (muting at 0.005 later restores 1.0, not 0.005).
constexpr float kMasterMuteThreshold = 0.01f;
constexpr platform::AudioObjectPropertyElement kMainElement = platform::kAudioObjectPropertyElementMain;

// A device counts as settable only when it has a volume scalar on the element and the settable
// query both succeeds and answers yes; a failed query reads as not settable.
bool settable(platform::AudioSystem& system, platform::AudioObjectID device, platform::AudioObjectPropertyElement element) {
    if (!system.hasVolumeScalar(device, element)) return false;
    auto result = system.isVolumeScalarSettable(device, element);
    return result.ok() && result.value;
}

// A failed query and the unknown object both give no device, so callers skip the default output
// rather than write to an invalid ID.
std::optional<platform::AudioObjectID> defaultOutputOf(platform::AudioSystem& system) {
    auto result = system.defaultOutputDevice();
    if (!result.ok() || result.value == platform::kAudioObjectUnknown) return std::nullopt;
    return result.value;
}

// A linear scan of the device list, returning the first device whose UID reads back equal; devices
// whose UID cannot be read are passed over, and a failed or empty list gives no device.
std::optional<platform::AudioObjectID> deviceWithUID(platform::AudioSystem& system, const std::string& uid) {
    auto list = system.devices();
    if (!list.ok() || list.value.empty()) return std::nullopt;
    for (platform::AudioObjectID device : list.value) {
        auto deviceUID = system.deviceUID(device);
        if (deviceUID.ok() && deviceUID.value == uid) return device;
    }
    return std::nullopt;
}

// Writes `volume` to the default output and to the devices named by `routedUIDs`, each device
// once: on its main element when that is settable, else on channels 1 and 2 where settable.
// Statuses are ignored; a device without a settable volume is skipped.
void writeMasterVolume(platform::AudioSystem& system, float volume, const std::vector<std::string>& routedUIDs) {
    // Devices are collected without repeats, so a default output that is also a routed device gets
    // one write, not two.
    std::vector<platform::AudioObjectID> devices;
    auto add = [&](platform::AudioObjectID device) {
        if (std::find(devices.begin(), devices.end(), device) == devices.end()) devices.push_back(device);
    };
    if (auto device = defaultOutputOf(system)) add(*device);
    for (const auto& uid : routedUIDs)
        if (auto device = deviceWithUID(system, uid)) add(*device);

    for (platform::AudioObjectID device : devices) {
        if (settable(system, device, kMainElement)) {
            system.setVolumeScalar(device, kMainElement, volume);
            continue;
        }
        for (platform::AudioObjectPropertyElement channel : {1u, 2u})
            if (settable(system, device, channel)) system.setVolumeScalar(device, channel, volume);
    }
}

}  // namespace

// Both UID look-ups below give the same result: getDeviceIDByUID forwards to findDeviceID, which
// scans the device list of the audio system.
std::optional<platform::AudioObjectID> MixerViewModel::defaultOutputDeviceID() { return defaultOutputOf(audioSystem_); }

std::optional<platform::AudioObjectID> MixerViewModel::findDeviceID(const std::string& uid) {
    return deviceWithUID(audioSystem_, uid);
}

std::optional<platform::AudioObjectID> MixerViewModel::getDeviceIDByUID(const std::string& uid) {
    return findDeviceID(uid);
}

// Reads the main element, else channel 1. A device with neither, a failed read or a non-finite
// value reads as full volume 1.0, and a reading outside 0…1 is clamped, so 1.2 reads as 1.0.
float MixerViewModel::readDeviceVolume(platform::AudioObjectID device) {
    platform::AudioObjectPropertyElement element = kMainElement;
    if (!audioSystem_.hasVolumeScalar(device, kMainElement)) {
        if (!audioSystem_.hasVolumeScalar(device, 1)) return 1.0f;
        element = 1;
    }
    auto result = audioSystem_.volumeScalar(device, element);
    if (!result.ok() || !std::isfinite(result.value)) return 1.0f;
    return std::clamp(result.value, 0.0f, 1.0f);
}

// The set removes duplicate UIDs and sorts them; rows without an output UID add nothing, because
// writeMasterVolume adds the default output itself.
std::vector<std::string> MixerViewModel::routedDeviceUIDs() const {
    std::set<std::string> unique;
    for (const auto& [pid, r] : records_)
        if (r.outputDeviceUID) unique.insert(*r.outputDeviceUID);
    return {unique.begin(), unique.end()};
}

// Changes only the published value, never the devices. While mute-all is on, a volume above the
// threshold (0.3, say) turns the mute flag off; 0.005 leaves it on.
void MixerViewModel::setMasterVolumeModel(float volume) {
    publish(masterVolume_, volume, &MixerViewModel::masterVolumeChanged);
    if (isMasterMuted_ && volume > kMasterMuteThreshold)
        publish(isMasterMuted_, false, &MixerViewModel::isMasterMutedChanged);
}

// Non-finite input is ignored and the rest clamped to 0…1; no device is written here.
void MixerViewModel::setMasterVolumeUI(float volume) {
    if (!std::isfinite(volume)) return;
    setMasterVolumeModel(std::clamp(volume, 0.0f, 1.0f));
}

// Publishes the clamped volume, then writes it to the devices synchronously on the calling thread.
void MixerViewModel::setMasterVolume(float volume) {
    if (!std::isfinite(volume)) return;
    const float clamped = std::clamp(volume, 0.0f, 1.0f);
    setMasterVolumeModel(clamped);
    applyMasterVolumeToDevices(clamped);
}

void MixerViewModel::applyMasterVolumeToDevices(float volume) {
    if (!std::isfinite(volume)) return;
    const float clamped = std::clamp(volume, 0.0f, 1.0f);
    const auto uids = routedDeviceUIDs();
    // A drag write still waiting is older than this one: drop it, and wait for one under way.
    std::lock_guard writing(masterVolumeWrites_->writing);
    {
        std::lock_guard lock(masterVolumeWrites_->pendingMutex);
        masterVolumeWrites_->pending.reset();
    }
    // The write runs while `writing` is held, so a drain that starts meanwhile waits and then
    // finds either nothing pending or a newer drag value.
    writeMasterVolume(audioSystem_, clamped, uids);
}

// Writes are coalesced: only the newest pending value is kept and at most one drain is posted.
// Values 0.2, 0.3 and 0.4 queued before the drain runs end in a single write of 0.4.
void MixerViewModel::queueMasterVolumeWrite(float volume) {
    if (!std::isfinite(volume)) return;
    auto writes = masterVolumeWrites_;
    {
        std::lock_guard lock(writes->pendingMutex);
        // The routed UIDs are taken now, on the caller's thread, together with the value.
        writes->pending = std::make_pair(std::clamp(volume, 0.0f, 1.0f), routedDeviceUIDs());
        if (writes->drainQueued) return;
        writes->drainQueued = true;
    }
    // The drain holds the shared state and the audio system only; the executor's queues and the
    // audio system outlive the controller.
    platform::AudioSystem& system = audioSystem_;
    masterVolumeQueue_->post([writes, &system] {
        std::lock_guard writing(writes->writing);
        std::optional<std::pair<float, std::vector<std::string>>> newest;
        {
            std::lock_guard lock(writes->pendingMutex);
            // Taking the value and clearing drainQueued under one lock means a value queued after
            // this point posts a new drain instead of being lost.
            newest.swap(writes->pending);
            writes->drainQueued = false;
        }
        if (newest) writeMasterVolume(system, newest->first, newest->second);
    });
}

// Unmuting restores the remembered volume to the devices and unmutes every tapped application,
// including ones muted one by one before. Muting publishes the flag before the zero volume, and 0
// is not above the threshold, so the flag stays set.
void MixerViewModel::toggleMuteAll() {
    const RowBatch batch(*this);
    if (isMasterMuted_) {
        publish(isMasterMuted_, false, &MixerViewModel::isMasterMutedChanged);
        setMasterVolume(preMuteVolume_);
        for (ProcessID pid : PIDSet(pidsWhere(&AppMixerRecord::tapped))) {
            change(pid, fieldBit(AppField::muted), [](AppMixerRecord& r) { r.muted = false; });
            tapManager_->setMuted(pid, false);
        }
        return;
    }
    // A master volume of 0.6 is remembered as 0.6; one at or below the threshold is remembered as
    // 1.0.
    preMuteVolume_ = masterVolume_ > kMasterMuteThreshold ? masterVolume_ : 1.0f;
    publish(isMasterMuted_, true, &MixerViewModel::isMasterMutedChanged);
    setMasterVolume(0);
    for (ProcessID pid : PIDSet(pidsWhere(&AppMixerRecord::tapped))) {
        change(pid, fieldBit(AppField::muted), [](AppMixerRecord& r) { r.muted = true; });
        tapManager_->setMuted(pid, true);
    }
}

}  // namespace tessaphone::control
