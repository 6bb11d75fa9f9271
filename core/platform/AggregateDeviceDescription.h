#pragma once

#include <string>
#include <vector>

namespace tessaphone::platform {

// Describes a private aggregate device: process taps (as its input) joined with output devices
// (its sub-devices), one of which is the clock master. Every field is kept as given; the layer
// checks only that the named taps and devices exist.
struct AggregateDeviceDescription {
    std::string uid;                         // "uid"
    std::string name;                        // "name"
    bool isPrivate = false;                  // "private": visible to this program only
    bool isStacked = false;                  // "stacked"
    std::vector<std::string> tapUIDs;        // "taps": each a tap's UUID
    std::vector<std::string> subDeviceUIDs;  // "subdevices": each a device UID
    std::string mainSubDeviceUID;            // "master": the clock source, one of subDeviceUIDs
    bool tapAutoStart = false;               // "tapautostart": taps run as soon as the device exists

    friend bool operator==(const AggregateDeviceDescription&, const AggregateDeviceDescription&) = default;
};

}  // namespace tessaphone::platform
