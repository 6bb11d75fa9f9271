/*
 * Fills a simulated audio system with a fixed demonstration set and returns the ids it got back.
 * It adds built-in speakers, a USB DAC, a Bluetooth speaker and an input-only microphone, each
 * with its own transport, rate and volume elements. The speakers become the default output. One
 * process object is then added per given pid, each playing a quiet sine tone.
 */
#include "platform/sim/SimulatedScene.h"

namespace tessaphone::platform {

namespace {

// The volume map is cleared, so each device has only the elements its caller sets afterwards.
SimulatedDevice output(const char* uid, const char* name, std::uint32_t transport, double rate) {
    SimulatedDevice device;
    device.uid = uid;
    device.name = name;
    device.manufacturer = "Tessaphone";
    device.transportType = transport;
    device.sampleRate = rate;
    device.volumes.clear();
    return device;
}

}  // namespace

SimulatedScene SimulatedScene::populate(SimulatedAudioSystem& sim, const std::vector<ProcessID>& playingPIDs) {
    SimulatedScene scene;

    SimulatedDevice speakers = output("sim.speakers", "Built-in Speakers", kAudioDeviceTransportTypeBuiltIn, 48000);
    speakers.volumes[0] = SimulatedVolume{0.75f, true};
    scene.speakers = sim.addDevice(speakers);

    SimulatedDevice dac = output("sim.usb-dac", "USB Audio DAC", kAudioDeviceTransportTypeUSB, 44100);
    dac.volumes[1] = SimulatedVolume{1.0f, true};
    dac.volumes[2] = SimulatedVolume{1.0f, true};
    scene.usbDAC = sim.addDevice(dac);

    SimulatedDevice bluetooth =
        output("sim.bluetooth-speaker", "Bluetooth Speaker", kAudioDeviceTransportTypeBluetooth, 48000);
    bluetooth.volumes[0] = SimulatedVolume{0.5f, true};
    scene.bluetoothSpeaker = sim.addDevice(bluetooth);

    SimulatedDevice microphone = output("sim.microphone", "Microphone", kAudioDeviceTransportTypeBuiltIn, 48000);
    microphone.outputChannels = 0;
    microphone.inputChannels = 1;
    scene.microphone = sim.addDevice(microphone);

    sim.setDefaultOutputDevice(scene.speakers);

    // Notes of an A major chord, quiet enough to sum without clipping.
    const float tones[] = {220.0f, 277.18f, 329.63f, 440.0f};
    // Tones cycle through the four notes, and each further group of four is multiplied by one
    // more. For i = 5 the tone is 277.18 × 2 = 554.36 Hz. Every tone has amplitude 0.1.
    for (std::size_t i = 0; i < playingPIDs.size(); ++i) {
        AudioObjectID process = sim.addProcess(playingPIDs[i]);
        sim.setProcessTone(process, tones[i % 4] * float(1 + i / 4), 0.1f);
        scene.processes.push_back(process);
    }
    return scene;
}

}  // namespace tessaphone::platform
