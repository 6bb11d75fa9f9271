// The private aggregate device that joins a tap with its output device, and the start of the
// render callback on it.

#include "engine/AudioTapManager.h"

#include "engine/RenderCallback.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace tessaphone::engine {

namespace {

using platform::noErr;

// Apple's own Bluetooth products keep their own clock handling; every other Bluetooth output is
// "decoupled" and watched for disconnection.
bool isAppleProduct(const std::string& lowerCasedName) {
    // The match is by substring on the lower-cased name, so a name such as "my airpods pro" or
    // "beats studio" counts as an Apple product, and so does any other name that merely contains
    // one of these words.
    static constexpr std::array<const char*, 4> kAppleNames{"airpods", "beats", "homepod", "apple tv"};
    return std::any_of(kAppleNames.begin(), kAppleNames.end(),
                       [&](const char* word) { return lowerCasedName.find(word) != std::string::npos; });
}

// Only ASCII A–Z are lowered; every other byte, including each byte of a multi-byte UTF-8
// character, passes through unchanged, and the unsigned char parameter keeps high bytes from
// turning negative.
std::string lowerCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
}

// A rate as a decimal floating-point number that always shows its fraction: 48000.0, 48000.5.
std::string formatRate(double rate) {
    char text[64];
    // to_chars writes the shortest text that reads back as the same double, which always fits in
    // 64 bytes; 48000 becomes "48000" and gains ".0", while exponent forms and "inf"/"nan" contain
    // e, E or n and are left as they are.
    auto result = std::to_chars(text, text + sizeof text, rate);
    std::string formatted(text, result.ptr);
    if (formatted.find_first_of(".eEn") == std::string::npos) formatted += ".0";
    return formatted;
}

}  // namespace

std::optional<AudioTapManager::AggregateDevice> AudioTapManager::createAggregateDevice(
    const std::string& tapUUID, ProcessID pid, const std::optional<std::string>& outputDeviceUID) {
    // The random part lets a pid get a fresh aggregate UID on each re-route; with a bound of
    // 0xFFFFFFFF it lies in 0…4294967294.
    const std::string uid =
        "com.quillmere.tessaphone.agg." + std::to_string(pid) + "." + std::to_string(randomUInt32Below(0xFFFFFFFFu));

    std::string outputUID;
    // An explicit UID is used as given; without one, the default output's UID is read, and
    // creation fails if there is no default output or its UID is empty.
    if (outputDeviceUID) {
        outputUID = *outputDeviceUID;
    } else {
        std::optional<std::string> defaultUID;
        if (auto defaultID = defaultOutputDeviceID()) defaultUID = deviceUIDProperty(*defaultID);
        if (!defaultUID) {
            log_.error("Could not get default output device UID");
            return std::nullopt;
        }
        outputUID = *defaultUID;
    }

    // A UID missing from the device list gives 0: the aggregate is still requested with that UID
    // as its sub-device, but the Bluetooth check and the rate match are skipped.
    const AudioObjectID out = deviceID(outputUID);
    AudioObjectID decoupledID = 0;
    if (out != 0) {
        auto transport = audioSystem_.transportType(out);
        // A failed transport read counts as not Bluetooth.
        const bool bluetooth = transport.ok() && (transport.value == platform::kAudioDeviceTransportTypeBluetooth ||
                                                  transport.value == platform::kAudioDeviceTransportTypeBluetoothLE);
        if (bluetooth) {
            auto name = audioSystem_.name(out);
            // A failed name read leaves an empty name, which is no Apple product, so that output
            // is treated as decoupled.
            const std::string lowerName = lowerCased(name.ok() ? name.value : std::string());
            const bool apple = isAppleProduct(lowerName);
            const std::string line = "🎧 BT device: " + outputUID + " name=\"" + lowerName +
                                     "\" apple_product=" + (apple ? "true" : "false") +
                                     " decoupled=" + (apple ? "false" : "true") + "\n";
            log_.debug("%s", line.c_str());
            if (!apple) {
                const std::string direct = "🔵 BT direct: output=" + outputUID + " deviceID=" + std::to_string(out) + "\n";
                log_.debug("%s", direct.c_str());
                // A nonzero id is kept in the record as btOutputDeviceID, and
                // handleDeviceListChanged re-routes the tap once that id leaves the device list.
                decoupledID = out;
            }
        }
    }

    platform::AggregateDeviceDescription description;
    description.uid = uid;
    description.name = "Tessaphone_" + std::to_string(pid);
    description.isPrivate = true;
    description.isStacked = false;
    // The one tap and the one output are joined, and the output is also the main sub-device.
    description.tapUIDs = {tapUUID};
    description.subDeviceUIDs = {outputUID};
    description.mainSubDeviceUID = outputUID;
    description.tapAutoStart = true;
    auto created = audioSystem_.createAggregateDevice(description);
    if (!created.ok()) {
        log_.error("Audio device creation failed: %d", created.status);
        return std::nullopt;
    }
    const AudioObjectID aggregateID = created.value;

    auto aggregateRate = audioSystem_.nominalSampleRate(aggregateID);
    // A failed rate read gives 0, which is logged as 0.0Hz.
    const double agg = aggregateRate.ok() ? aggregateRate.value : 0.0;
    if (out == 0) return AggregateDevice{aggregateID, 0};

    auto outputRate = audioSystem_.nominalSampleRate(out);
    const double o = outputRate.ok() ? outputRate.value : 0.0;
    const std::string rates = "🔬 rates: agg=" + formatRate(agg) + "Hz out=" + formatRate(o) + "Hz uid=" + outputUID +
                              " bt=" + (decoupledID != 0 ? "true" : "false") + "\n";
    log_.debug("%s", rates.c_str());

    // Only a known output rate differing by more than 1 Hz is matched: agg 44100 with out 48000
    // sets the aggregate to 48000, while 48000 against 48000.5 is left alone; a failed set is only
    // logged, and the aggregate is still returned.
    if (o > 0 && std::fabs(agg - o) > 1.0) {
        const platform::OSStatus status = audioSystem_.setNominalSampleRate(aggregateID, o);
        const std::string match =
            std::string("  rate match: ") + (status == noErr ? "✅" : "⚠️ err " + std::to_string(status)) + "\n";
        log_.debug("%s", match.c_str());
    }
    return AggregateDevice{aggregateID, decoupledID};
}

std::optional<platform::AudioDeviceIOProcID> AudioTapManager::startIOProc(const std::shared_ptr<TapState>& state) {
    // The record is complete (stages, recorders, readings) before the callback may run.
    auto* cell = new AudioCallbackRef{state};
    state->callbackRef = cell;

    auto created = audioSystem_.createIOProcID(state->mixDeviceID, &ioProcEntry, cell);
    if (!created.ok()) {
        log_.error("Audio callback setup failed: %d", created.status);
        state->callbackRef = nullptr;
        delete cell;
        return std::nullopt;
    }
    const platform::AudioDeviceIOProcID procID = created.value;

    const platform::OSStatus started = audioSystem_.deviceStart(state->mixDeviceID, procID);
    if (started != noErr) {
        log_.error("Audio start failed: %d", started);
        // The registered callback is destroyed when start fails, so nothing stays registered on
        // the device.
        audioSystem_.destroyIOProcID(state->mixDeviceID, procID);
        state->callbackRef = nullptr;
        delete cell;
        return std::nullopt;
    }
    log_.info("Audio pipeline started");
    // The first-cycle watch is armed only after a successful start.
    state->firstCycleAwaited = true;
    startFirstCycleWatch();
    return procID;
}

platform::OSStatus AudioTapManager::resetOutputVolume(AudioObjectID deviceID) {
    platform::OSStatus status = noErr;
    // Element 0 is the main element and 1 and 2 are the first two channels; the status returned is
    // only that of element 2, so an earlier failure is overwritten.
    for (platform::AudioObjectPropertyElement element : {0u, 1u, 2u}) {
        auto settable = audioSystem_.isVolumeScalarSettable(deviceID, element);
        status = settable.status;
        if (settable.ok() && settable.value) status = audioSystem_.setVolumeScalar(deviceID, element, 1.0f);
    }
    return status;
}

void AudioTapManager::logStreamConfiguration(AudioObjectID deviceID) {
    auto inputs = audioSystem_.streamCount(deviceID, platform::kAudioObjectPropertyScopeInput);
    auto outputs = audioSystem_.streamCount(deviceID, platform::kAudioObjectPropertyScopeOutput);
    log_.debug("Audio device %u: %u input stream(s), %u output stream(s)", deviceID, inputs.ok() ? inputs.value : 0u,
               outputs.ok() ? outputs.value : 0u);
}

std::optional<platform::AudioObjectID> AudioTapManager::defaultOutputDeviceID() {
    auto result = audioSystem_.defaultOutputDevice();
    // An unknown object id is treated the same as a failed read.
    if (!result.ok() || result.value == platform::kAudioObjectUnknown) return std::nullopt;
    return result.value;
}

std::optional<std::string> AudioTapManager::deviceUIDProperty(AudioObjectID objectID) {
    auto result = audioSystem_.deviceUID(objectID);
    // An empty UID counts as no UID.
    if (!result.ok() || result.value.empty()) return std::nullopt;
    return result.value;
}

// Each call lists all devices and reads every UID until one matches; a failed list or no match
// gives 0.
platform::AudioObjectID AudioTapManager::deviceID(const std::string& uid) {
    auto list = audioSystem_.devices();
    if (!list.ok()) return 0;
    for (AudioObjectID device : list.value) {
        auto deviceUID = audioSystem_.deviceUID(device);
        if (deviceUID.ok() && deviceUID.value == uid) return device;
    }
    return 0;
}

std::uint32_t AudioTapManager::randomUInt32Below(std::uint32_t bound) {
    if (bound == 0) return 0;
    // Rejection sampling: draws at or above the largest multiple of the bound would favour the
    // low remainders.
    constexpr std::uint64_t range = std::uint64_t(1) << 32;
    // For bound 3, 2^32 % 3 is 1, so limit is 4294967295 and only the top draw is rejected; for
    // bound 0xFFFFFFFF the remainder is also 1 and only 0xFFFFFFFF is redrawn.
    const std::uint64_t limit = range - range % bound;
    std::uint64_t draw;
    do {
        draw = audioSystem_.randomUInt32();
    } while (draw >= limit);
    return std::uint32_t(draw % bound);
}

std::optional<platform::AudioObjectID> AudioTapManager::findProcessObject(ProcessID pid) {
    // The first process object whose pid matches wins; objects whose pid cannot be read are
    // skipped.
    auto objects = audioSystem_.processObjects();
    if (!objects.ok()) return std::nullopt;
    for (AudioObjectID object : objects.value) {
        auto objectPID = audioSystem_.processPID(object);
        if (objectPID.ok() && objectPID.value == pid) return object;
    }
    return std::nullopt;
}

}  // namespace tessaphone::engine
