#pragma once

#include "engine/OutputDeviceManaging.h"
#include "platform/AudioSystem.h"
#include "platform/Executor.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaphone::engine {

// The system's output devices and default output, for routing. Built at construction, rebuilt on
// every device-list or default-output change. The mixer's own aggregate devices never appear.
// Lives and is destroyed on the main thread; refresh() may be called from any thread.
class OutputDeviceManager final : public OutputDeviceManaging {
public:
    struct RawDevice {
        platform::AudioObjectID id = platform::kAudioObjectUnknown;
        std::string uid;
        std::string name;
        std::string manufacturer;
    };

    enum class Change { availableDevices, defaultDeviceUID };
    using Observer = std::function<void(Change)>;

    // Refreshes once, then listens for device-list and default-output changes (delivered on the
    // executor's main queue).
    OutputDeviceManager(platform::AudioSystem& audioSystem, platform::Executor& executor);
    ~OutputDeviceManager() override;
    OutputDeviceManager(const OutputDeviceManager&) = delete;
    OutputDeviceManager& operator=(const OutputDeviceManager&) = delete;

    std::vector<OutputDevice> availableDevices() const override { return availableDevices_; }
    std::string defaultDeviceUID() const override { return defaultDeviceUID_; }
    void refresh() override;

    // Observers are called on the main queue after each published change, first the list, then
    // the default UID, in the order they were added. The returned number removes the observer.
    std::size_t addObserver(Observer observer);
    void removeObserver(std::size_t token);

    std::vector<RawDevice> enumerateOutputDevices();
    std::optional<std::string> deviceUID(platform::AudioObjectID device);

private:
    void startListening();
    void stopListening();

    platform::AudioSystem& audioSystem_;
    platform::Executor& executor_;
    std::vector<OutputDevice> availableDevices_;
    std::string defaultDeviceUID_;
    std::vector<std::pair<std::size_t, Observer>> observers_;
    std::size_t nextObserver_ = 1;
    void notify(Change change);
    platform::AudioObjectPropertyListenerBlockRef listenerBlock_;
    // Work queued for the main thread holds this weakly and does nothing once the list is gone.
    std::shared_ptr<OutputDeviceManager*> alive_;
};

}  // namespace tessaphone::engine
