/*
 * Keeps a main-thread list of output devices and the default output's UID in step with the sound
 * server. refresh() queries the devices on the calling thread, then posts the sorted result to the
 * main queue. There the list and the default are replaced and observers are told, list first. A
 * listener registered for device-list and default-output changes calls refresh. Posted work and
 * the listener reach the manager only through a weak reference to alive_, so they do nothing after
 * destruction.
 */
#include "engine/OutputDeviceManager.h"

#include "engine/NameOrdering.h"

#include <algorithm>

namespace tessaphone::engine {

using namespace platform;

namespace {

// Devices whose UID starts with either prefix are left out of every list.
bool isOwnDevice(const std::string& uid) {
    return uid.starts_with("com.quillmere.tessaphone") || uid.starts_with("com.tessaphone");
}

}  // namespace

OutputDeviceManager::OutputDeviceManager(AudioSystem& audioSystem, Executor& executor)
    : audioSystem_(audioSystem), executor_(executor), alive_(std::make_shared<OutputDeviceManager*>(this)) {
    refresh();
    startListening();
}

OutputDeviceManager::~OutputDeviceManager() { stopListening(); }

// Skips devices whose output channel count cannot be read or is 0, and those without a non-empty
// UID. The stable sort keeps enumeration order among names that compare equal, such as two devices
// both named Speakers.
std::vector<OutputDeviceManager::RawDevice> OutputDeviceManager::enumerateOutputDevices() {
    std::vector<RawDevice> devices;
    auto ids = audioSystem_.devices();
    if (!ids) return devices;
    for (AudioObjectID id : ids.value) {
        auto channels = audioSystem_.outputChannelCount(id);
        if (!channels || channels.value == 0) continue;
        auto uid = deviceUID(id);
        if (!uid || isOwnDevice(*uid)) continue;
        auto name = audioSystem_.name(id);
        auto manufacturer = audioSystem_.manufacturer(id);
        devices.push_back({id, *uid, name ? name.value : "Unknown Device", manufacturer ? manufacturer.value : ""});
    }
    std::stable_sort(devices.begin(), devices.end(),
                     [](const RawDevice& a, const RawDevice& b) { return caseInsensitiveLess(a.name, b.name); });
    return devices;
}

// An empty UID counts as none, so the empty defaultUID used when there is no default never marks a
// device as default.
std::optional<std::string> OutputDeviceManager::deviceUID(AudioObjectID device) {
    auto uid = audioSystem_.deviceUID(device);
    if (!uid || uid.value.empty()) return std::nullopt;
    return uid.value;
}

void OutputDeviceManager::refresh() {
    auto devices = enumerateOutputDevices();
    std::string defaultUID;
    // When the default cannot be read or is unknown, defaultUID stays empty and no entry gets
    // isDefault.
    if (auto defaultDevice = audioSystem_.defaultOutputDevice();
        defaultDevice && defaultDevice.value != kAudioObjectUnknown)
        defaultUID = deviceUID(defaultDevice.value).value_or("");

    std::weak_ptr<OutputDeviceManager*> weak = alive_;
    // The results are moved into the task, which runs on the main queue even when refresh ran
    // elsewhere. It drops them if the manager is gone.
    executor_.main().post([weak, devices = std::move(devices), defaultUID = std::move(defaultUID)] {
        auto alive = weak.lock();
        if (!alive) return;
        OutputDeviceManager& self = **alive;
        self.availableDevices_.clear();
        for (const auto& device : devices)
            self.availableDevices_.push_back(
                {device.id, device.uid, device.name, device.manufacturer, device.uid == defaultUID});
        self.notify(Change::availableDevices);
        self.defaultDeviceUID_ = defaultUID;
        self.notify(Change::defaultDeviceUID);
    });
}

void OutputDeviceManager::startListening() {
    std::weak_ptr<OutputDeviceManager*> weak = alive_;
    // One block serves both addresses; removal needs the same reference that was added.
    listenerBlock_ = std::make_shared<const AudioObjectPropertyListenerBlock>(
        [weak](AudioObjectID, std::uint32_t, const AudioObjectPropertyAddress*) {
            if (auto alive = weak.lock()) (*alive)->refresh();
        });
    audioSystem_.addPropertyListenerBlock(kAudioObjectSystemObject, kDeviceListAddress, executor_.main(), listenerBlock_);
    audioSystem_.addPropertyListenerBlock(kAudioObjectSystemObject, kDefaultOutputAddress, executor_.main(),
                                          listenerBlock_);
}

void OutputDeviceManager::stopListening() {
    if (!listenerBlock_) return;
    audioSystem_.removePropertyListenerBlock(kAudioObjectSystemObject, kDeviceListAddress, executor_.main(),
                                             listenerBlock_);
    audioSystem_.removePropertyListenerBlock(kAudioObjectSystemObject, kDefaultOutputAddress, executor_.main(),
                                             listenerBlock_);
    // Reset so that a second stopListening does nothing.
    listenerBlock_.reset();
}

std::size_t OutputDeviceManager::addObserver(Observer observer) {
    observers_.emplace_back(nextObserver_, std::move(observer));
    // Tokens start at 1 and only grow, so a removed observer's token is not handed out again.
    return nextObserver_++;
}

void OutputDeviceManager::removeObserver(std::size_t token) {
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
}

void OutputDeviceManager::notify(Change change) {
    // An observer may add or remove observers: call the ones present now.
    const auto observers = observers_;
    // An observer removed during this round is still called, and one added during it is not.
    for (const auto& [token, observer] : observers) observer(change);
}

}  // namespace tessaphone::engine
