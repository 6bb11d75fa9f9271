#include "platform/sim/SimulatedScene.h"

namespace tessaphone::platform {

SimulatedScene SimulatedScene::populate(SimulatedAudioSystem& sim, const std::vector<ProcessID>& playingPIDs)
{
    SimulatedScene scene;

    SimulatedDevice speakers;
    speakers.uid = "sim.speakers";
    speakers.name = "Built-in Speakers";
    speakers.manufacturer = "Tessaphone";
    speakers.transportType = kAudioDeviceTransportTypeBuiltIn;
    speakers.volumes[0] = SimulatedVolume{0.75f, true};
    scene.speakers = sim.addDevice(speakers);

    SimulatedDevice dac;
    dac.uid = "sim.usb-dac";
    dac.name = "USB Audio DAC";
    dac.manufacturer = "Tessaphone";
    dac.transportType = kAudioDeviceTransportTypeUSB;
    dac.sampleRate = 44100;
    dac.volumes.clear();
    dac.volumes[1] = SimulatedVolume{1.0f, true};
    dac.volumes[2] = SimulatedVolume{1.0f, true};
    scene.usbDAC = sim.addDevice(dac);

    SimulatedDevice bluetooth;
    bluetooth.uid = "sim.bluetooth-speaker";
    bluetooth.name = "Bluetooth Speaker";
    bluetooth.manufacturer = "Tessaphone";
    bluetooth.transportType = kAudioDeviceTransportTypeBluetooth;
    bluetooth.volumes[0] = SimulatedVolume{0.5f, true};
    scene.bluetoothSpeaker = sim.addDevice(bluetooth);

    SimulatedDevice microphone;
    microphone.uid = "sim.microphone";
    microphone.name = "Microphone";
    microphone.manufacturer = "Tessaphone";
    microphone.outputChannels = 0;
    microphone.inputChannels = 1;
    microphone.volumes.clear();
    scene.microphone = sim.addDevice(microphone);

    sim.setDefaultOutputDevice(scene.speakers);

    // Notes of an A major chord, quiet enough to sum without clipping.
    const float tones[] = {220.0f, 277.18f, 329.63f, 440.0f};
    for (std::size_t i = 0; i < playingPIDs.size(); ++i) {
        AudioObjectID process = sim.addProcess(playingPIDs[i]);
        sim.setProcessTone(process, tones[i % 4] * float(1 + i / 4), 0.1f);
        scene.processes.push_back(process);
    }
    return scene;
}

}  // namespace tessaphone::platform
