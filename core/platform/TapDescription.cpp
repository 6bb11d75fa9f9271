/*
 * Builds tap descriptions: a stereo mixdown over a given list of process objects, tagged with a
 * freshly generated random version-4 UUID.
 */
#include "platform/TapDescription.h"

#include <cstdint>
#include <cstdio>
#include <random>

namespace tessaphone::platform {

TapDescription TapDescription::stereoMixdownOfProcesses(std::vector<AudioObjectID> processes) {
    TapDescription d;
    d.processes = std::move(processes);
    d.isMixdown = true;
    d.isMono = false;
    d.uuid = makeUUID();
    return d;
}

std::string TapDescription::makeUUID() {
    std::random_device source;
    std::uint8_t bytes[16];
    // Four 32-bit draws fill the sixteen bytes, each spread low byte first over four bytes.
    for (int i = 0; i < 16; i += 4) {
        std::uint32_t r = source();
        for (int k = 0; k < 4; ++k) bytes[i + k] = std::uint8_t(r >> (8 * k));
    }
    bytes[6] = std::uint8_t((bytes[6] & 0x0f) | 0x40);  // version 4
    bytes[8] = std::uint8_t((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
    char text[37];
    // The bytes are written as hex groups of 8-4-4-4-12 characters. The buffer holds those 36
    // characters plus the terminator.
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

}  // namespace tessaphone::platform
