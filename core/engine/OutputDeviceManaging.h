#pragma once

#include <string>
#include <vector>

#include "engine/OutputDevice.h"

namespace tessaphone::engine {

// The system's output devices and its default output, as offered for routing.
class OutputDeviceManaging {
public:
    virtual ~OutputDeviceManaging() = default;

    // The devices with output channels, the mixer's own devices hidden, sorted by name; read on
    // the main thread. Empty until the first refresh has been published.
    virtual std::vector<OutputDevice> availableDevices() const = 0;
    // UID of the default output; empty when it cannot be read. Read on the main thread.
    virtual std::string defaultDeviceUID() const = 0;
    // Rebuilds the list; callable from any thread, publishes on the main queue (the list first,
    // then the default UID).
    virtual void refresh() = 0;
};

}  // namespace tessaphone::engine
