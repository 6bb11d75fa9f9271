#pragma once

#include <QObject>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/AudioTapping.h"
#include "platform/AudioObjectID.h"
#include "platform/AudioSystem.h"
#include "platform/Executor.h"

namespace tessaphone::control {

class AppRecords;

// Owns the master volume and mute-all. The master volume is the volume of the real output
// devices (the default output and every device an application is routed to), never a gain inside
// the mixer; a dragged slider's device writes go to their own queue. Mute-all also mutes every
// tapped application and remembers the volume to return to.
class MasterVolume final : public QObject {
    Q_OBJECT

public:
    MasterVolume(AppRecords& records, engine::AudioTapping& engine, platform::AudioSystem& audioSystem,
                 platform::Executor& executor);

    float volume() const { return volume_; }
    bool isMuted() const { return isMuted_; }
    float preMuteVolume() const { return preMuteVolume_; }

    // Takes the default output device's volume as the master volume; no device is written.
    void readDefaultDevice();
    // A value that is not finite is ignored; others are clamped to 0...1 before they are stored
    // or written to a device.
    void setVolume(float volume);
    // The model half of setVolume: no device is written.
    void setVolumeUI(float volume);
    // Writes the value to the default output and to every device an application is routed to.
    // Changes no state.
    void applyToDevices(float volume);
    // While a master slider is dragged: queues a device write of `volume` on the master-volume
    // queue with the device set as it is now. Only the newest queued value is written, and none
    // lands after a later setVolume. Main thread.
    void queueWrite(float volume);
    void toggleMuteAll();
    float readDeviceVolume(platform::AudioObjectID device);

signals:
    void volumeChanged();
    void isMutedChanged();

private:
    void setModel(float volume);
    void setMuted(bool muted);
    // UIDs of the devices applications are routed to, each once.
    std::vector<std::string> routedDeviceUIDs() const;

    AppRecords& records_;
    engine::AudioTapping& engine_;
    platform::AudioSystem& audioSystem_;
    float volume_ = 1.0f;
    bool isMuted_ = false;
    float preMuteVolume_ = 1.0f;

    // Device writes of a dragged master slider: the newest value waits here for the
    // master-volume queue; `writing` is held around every device write, also the final one on
    // the main thread, so no older value can land after it.
    struct PendingWrites {
        std::mutex pendingMutex;
        std::optional<std::pair<float, std::vector<std::string>>> pending;
        bool drainQueued = false;
        std::mutex writing;
    };
    std::shared_ptr<PendingWrites> writes_ = std::make_shared<PendingWrites>();
    std::shared_ptr<platform::Queue> queue_;
};

}  // namespace tessaphone::control
