/*
 * Builds sample settings and a sample profile for persistence tests. One record fills every
 * member, and the other leaves the three optional members empty. The profile holds one of each.
 */
#pragma once

#include <string>

#include "control/AppSettings.h"
#include "control/AudioProfile.h"
#include "dsp/CompressorPreset.h"
#include "dsp/EQPreset.h"

namespace tessaphone::control::testing {

// A record with every optional member present and no field at its zero value.
inline AppSettings fullSettings() {
    // Members are given by position, so this list must follow the order of AppSettings' members.
    return AppSettings{0.8f,
                       true,
                       std::string("alsa_output.usb-DAC"),
                       true,
                       dsp::EQPreset::rock(),
                       -0.25f,
                       dsp::CompressorPreset::cinema(),
                       true,
                       true,
                       1.5f,
                       0.3f};
}

// A record with the three optional members absent.
inline AppSettings plainSettings(float volume = 1.0f) {
    // The empty members are the output device, the EQ preset and the compressor preset.
    return AppSettings{volume, false, std::nullopt, true, std::nullopt, 0.0f, std::nullopt, false, false, 1.0f, 0.0f};
}

inline AudioProfile sampleProfile(const std::string& name, const char* id = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F") {
    AudioProfile profile;
    profile.id = *uuidFromText(id);
    profile.name = name;
    profile.icon = "music.note";
    profile.createdAt = 60.5;
    // Two apps, so a round trip covers both a full record and a plain one whose volume, 0.5, is
    // not the default.
    profile.appSettings = {{"org.mozilla.firefox", fullSettings()}, {"mpv", plainSettings(0.5f)}};
    profile.globalSettings = GlobalSettings{0.7f, true, engine::RecordingFormat::m4a, engine::RecordingMode::both};
    return profile;
}

}  // namespace tessaphone::control::testing
