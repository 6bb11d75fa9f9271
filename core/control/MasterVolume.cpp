/*
 * Keeps the master volume and mute-all state and writes that volume to the real output devices.
 * setVolume stores a clamped value through setModel and writes it at once through applyToDevices.
 * queueWrite instead leaves the newest drag value in the shared PendingWrites and posts at most
 * one drain to the serial queue; the drain writes whatever is newest when it runs. Both paths hold
 * `writing` around the device write, and applyToDevices also clears any waiting drag value, so a
 * drain that runs later finds nothing to write. toggleMuteAll drives setVolume and the mute flag
 * of every tapped record.
 */
#include "control/MasterVolume.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "control/AppRecords.h"
#include "control/AudioDeviceQueries.h"

namespace tessaphone::control {

namespace {

// Volumes at or below this count as silence: only a volume above it ends mute-all in setModel, and
// only one above it is remembered as the volume to return to.
constexpr float kMasterMuteThreshold = 0.01f;
constexpr platform::AudioObjectPropertyElement kMainElement = platform::kAudioObjectPropertyElementMain;

// An element counts as writable only when it has a volume scalar and the settable query both
// succeeds and answers yes; a failed query counts as not settable.
bool settable(platform::AudioSystem& system, platform::AudioObjectID device, platform::AudioObjectPropertyElement element) {
    if (!system.hasVolumeScalar(device, element)) return false;
    auto result = system.isVolumeScalarSettable(device, element);
    return result.ok() && result.value;
}

// Writes `volume` to the default output and to the devices named by `routedUIDs`, each device
// once: on its main element when that is settable, else on channels 1 and 2 where settable.
// Statuses are ignored; a device without a settable volume is skipped.
void writeMasterVolume(platform::AudioSystem& system, float volume, const std::vector<std::string>& routedUIDs) {
    // The find before each push_back keeps first-seen order and drops repeats. Example: default
    // output 40 and applications routed to 40 and 52 give the write list 40, 52.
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
        // Fallback for devices that expose only per-channel volume; a main-element write skips
        // this loop through the continue above.
        for (platform::AudioObjectPropertyElement channel : {1u, 2u})
            if (settable(system, device, channel)) system.setVolumeScalar(device, channel, volume);
    }
}

}  // namespace

MasterVolume::MasterVolume(AppRecords& records, engine::AudioTapping& engine, platform::AudioSystem& audioSystem,
                           platform::Executor& executor)
    : records_(records),
      engine_(engine),
      audioSystem_(audioSystem),
      queue_(executor.makeSerialQueue("com.quillmere.tessaphone.mastervolume")) {}

void MasterVolume::readDefaultDevice() {
    if (auto device = defaultOutputOf(audioSystem_)) setModel(readDeviceVolume(*device));
}

// Reads the main element, else channel 1. Gives 1.0 when neither has a scalar, the read fails or
// the value is not finite; otherwise clamps to 0...1.
float MasterVolume::readDeviceVolume(platform::AudioObjectID device) {
    platform::AudioObjectPropertyElement element = kMainElement;
    if (!audioSystem_.hasVolumeScalar(device, kMainElement)) {
        if (!audioSystem_.hasVolumeScalar(device, 1)) return 1.0f;
        element = 1;
    }
    auto result = audioSystem_.volumeScalar(device, element);
    if (!result.ok() || !std::isfinite(result.value)) return 1.0f;
    return std::clamp(result.value, 0.0f, 1.0f);
}

std::vector<std::string> MasterVolume::routedDeviceUIDs() const {
    // The set drops duplicate UIDs, and the returned list is in sorted order.
    std::set<std::string> unique;
    for (const auto& [pid, r] : records_.all())
        if (r.outputDeviceUID) unique.insert(*r.outputDeviceUID);
    return {unique.begin(), unique.end()};
}

void MasterVolume::setMuted(bool muted) {
    isMuted_ = muted;
    emit isMutedChanged();
}

// Emits on every call, even for an unchanged value. A rise above the threshold while muted ends
// mute-all; for example, dragging to 0.3 while muted unmutes.
void MasterVolume::setModel(float volume) {
    volume_ = volume;
    emit volumeChanged();
    if (isMuted_ && volume > kMasterMuteThreshold) setMuted(false);
}

void MasterVolume::setVolumeUI(float volume) {
    if (!std::isfinite(volume)) return;
    setModel(std::clamp(volume, 0.0f, 1.0f));
}

void MasterVolume::setVolume(float volume) {
    if (!std::isfinite(volume)) return;
    const float clamped = std::clamp(volume, 0.0f, 1.0f);
    setModel(clamped);
    applyToDevices(clamped);
}

void MasterVolume::applyToDevices(float volume) {
    if (!std::isfinite(volume)) return;
    const float clamped = std::clamp(volume, 0.0f, 1.0f);
    // The UIDs are gathered before any lock is taken.
    const auto uids = routedDeviceUIDs();
    // A drag write still waiting is older than this one: drop it, and wait for one under way.
    std::lock_guard writing(writes_->writing);
    {
        // Lock order is `writing` then `pendingMutex`, the same as in the drain. Clearing
        // `pending` means a drain that runs after this write finds nothing older to write.
        std::lock_guard lock(writes_->pendingMutex);
        writes_->pending.reset();
    }
    writeMasterVolume(audioSystem_, clamped, uids);
}

void MasterVolume::queueWrite(float volume) {
    if (!std::isfinite(volume)) return;
    // The lambda captures this shared_ptr copy, so the drain keeps the state alive on its own.
    auto writes = writes_;
    {
        std::lock_guard lock(writes->pendingMutex);
        writes->pending = std::make_pair(std::clamp(volume, 0.0f, 1.0f), routedDeviceUIDs());
        // A drain already posted will read the value just stored, so a second one is not needed.
        if (writes->drainQueued) return;
        writes->drainQueued = true;
    }
    // The drain holds the shared state and the audio system only; the executor's queues and the
    // audio system outlive the controller.
    platform::AudioSystem& system = audioSystem_;
    queue_->post([writes, &system] {
        std::lock_guard writing(writes->writing);
        std::optional<std::pair<float, std::vector<std::string>>> newest;
        {
            std::lock_guard lock(writes->pendingMutex);
            // The swap takes the waiting value and empties the slot. drainQueued is reset under
            // the same lock, so any later queueWrite posts a fresh drain.
            newest.swap(writes->pending);
            writes->drainQueued = false;
        }
        if (newest) writeMasterVolume(system, newest->first, newest->second);
    });
}

void MasterVolume::toggleMuteAll() {
    const AppRecords::Batch batch(records_);
    const bool mute = !isMuted_;
    // The volume is remembered only when muting. A near-silent volume is not kept: with 0.005,
    // unmuting returns to 1.0.
    if (mute) preMuteVolume_ = volume_ > kMasterMuteThreshold ? volume_ : 1.0f;
    // Mute state changes before the volume does, so that on unmute setModel finds isMuted_ already
    // false and does not emit a second change.
    setMuted(mute);
    setVolume(mute ? 0.0f : preMuteVolume_);
    // Only tapped processes are touched, and each one's own mute is set to the new state, so
    // unmuting also clears mutes that were set one by one.
    for (platform::ProcessID pid : records_.pidsWhere(&AppMixerRecord::tapped)) {
        records_.change(pid, fieldBit(AppField::muted), [mute](AppMixerRecord& r) { r.muted = mute; });
        engine_.setMuted(pid, mute);
    }
}

}  // namespace tessaphone::control
