/*
 * Drives the controller for QML tests on a simulated audio system with the real tap engine and
 * virtual time. reset builds a complete Scene, swaps it in, announces the new mixer and only then
 * tears the old scene down. Each helper acts on the current scene and runs the executor until
 * idle, so its effects have settled before QML checks them. The engine readers ask the tap manager
 * directly, bypassing the controller.
 */
#include "ControllerHarness.h"

#include <algorithm>

#include "control/CompressorVariant.h"
#include "control/SettingsStore.h"
#include "platform/AudioBufferList.h"
#include "settings/KeyValueStore.h"

namespace tessaphone::control::testing {

// Hands back the last listing as it is, always as a present optional, even when the list is empty.
class ControllerHarness::ListedApps final : public engine::AudioDiscovering {
public:
    std::optional<std::vector<engine::AudioApp>> discoverAudioApps() override { return apps; }
    std::vector<engine::AudioApp> apps;
};

ControllerHarness::ControllerHarness() { reset(); }

// Tears the scene down in order, while its executor still exists.
ControllerHarness::~ControllerHarness() { teardown(std::move(scene_)); }

QUrl ControllerHarness::recordingFolder() const { return QUrl::fromLocalFile(folder_.path()); }

// The mixer goes first, then the managers, then queued work runs. The scene, its executor
// included, is destroyed only when the function returns.
void ControllerHarness::teardown(std::unique_ptr<Scene> scene) {
    if (!scene) return;
    scene->mixer.reset();
    scene->devices.reset();
    scene->taps.reset();
    scene->executor->runUntilIdle();
}

void ControllerHarness::reset() {
    // The new scene is built before the old one goes, so QML never sees a new controller at the
    // address of the one it held.
    auto scene = std::make_unique<Scene>();
    scene->executor = std::make_unique<platform::VirtualExecutor>();
    scene->clock = std::make_unique<platform::VirtualClock>(*scene->executor);
    platform::SimulatedAudioSystem::Options options;
    // A fixed seed makes the simulation repeat the same way on every run.
    options.randomSeed = 7;
    scene->audio = std::make_unique<platform::SimulatedAudioSystem>(*scene->executor, options);
    scene->defaults = std::make_shared<settings::InMemoryKeyValueStore>();

    platform::SimulatedDevice speakers;
    speakers.uid = "speakers";
    speakers.name = "Built-in Speakers";
    scene->audio->setDefaultOutputDevice(scene->audio->addDevice(speakers));
    // Lets the device and default-device changes settle before the managers are built on the audio
    // system.
    scene->executor->runUntilIdle();

    scene->taps = std::make_shared<engine::AudioTapManager>(*scene->audio, *scene->executor, *scene->clock);
    scene->devices = std::make_shared<engine::OutputDeviceManager>(*scene->audio, *scene->executor);
    scene->discovery = std::make_shared<ListedApps>();
    scene->mixer = std::make_unique<MixerViewModel>(
        *scene->executor, *scene->audio, *scene->clock, scene->defaults, scene->taps, scene->discovery, scene->devices,
        std::make_shared<SettingsStore>(scene->defaults, scene->executor.get()));
    scene->executor->runUntilIdle();

    std::unique_ptr<Scene> old = std::exchange(scene_, std::move(scene));
    // The signal goes out while the old controller still exists, so QML moves to the new one
    // before the old one is destroyed.
    emit mixerChanged();
    teardown(std::move(old));
}

void ControllerHarness::listApps(const QVariantList& apps) {
    std::vector<engine::AudioApp> listed;
    for (const QVariant& entry : apps) {
        const QVariantMap map = entry.toMap();
        engine::AudioApp app;
        app.pid = map.value("pid").toInt();
        app.name = map.value("name").toString().toStdString();
        // The bundle is optional; an entry without "playing" counts as playing.
        if (map.contains("bundle")) app.bundleIdentifier = map.value("bundle").toString().toStdString();
        app.isPlaying = map.value("playing", true).toBool();
        // Each pid gets one simulated process, reused by every later listing.
        if (!scene_->processes.count(app.pid)) scene_->processes[app.pid] = scene_->audio->addProcess(app.pid);
        app.audioObjectID = scene_->processes[app.pid];
        listed.push_back(app);
    }
    // Runs the process additions before discovery reports them and the controller refreshes.
    scene_->executor->runUntilIdle();
    scene_->discovery->apps = std::move(listed);
    scene_->mixer->refreshAppsSync();
    scene_->executor->runUntilIdle();
}

void ControllerHarness::addDevice(const QString& uid) {
    platform::SimulatedDevice device;
    device.uid = uid.toStdString();
    device.name = uid.toStdString();
    device.transportType = platform::kAudioDeviceTransportTypeUSB;
    scene_->audio->addDevice(device);
    scene_->executor->runUntilIdle();
}

void ControllerHarness::setDefaultDevice(const QString& uid) {
    auto devices = scene_->audio->devices();
    // Makes every device with this UID the default; an unknown UID changes nothing.
    for (auto device : devices.value)
        if (scene_->audio->deviceUID(device).value == uid.toStdString()) scene_->audio->setDefaultOutputDevice(device);
    scene_->executor->runUntilIdle();
}

void ControllerHarness::play(int pid, double amplitude) {
    auto device = scene_->taps->mixDeviceID(pid);
    // An untapped pid has no mix device, so nothing plays and no level tick runs.
    if (!device) return;
    constexpr std::uint32_t kFrames = 512;
    // Twenty cycles of 512 frames on one two-channel buffer, each sample set to the amplitude.
    for (int cycle = 0; cycle < 20; ++cycle) {
        platform::AudioBufferListStorage in(1, 2, kFrames);
        std::fill(in.samples(0), in.samples(0) + 2 * kFrames, static_cast<float>(amplitude));
        platform::AudioBufferListStorage out(1, 2, kFrames);
        scene_->audio->render(*device, in.list(), out.list());
    }
    // One tick of the level loop, which runs while the process is tapped.
    if (const auto interval = scene_->mixer->levelTimerInterval()) scene_->executor->advance(*interval);
}

void ControllerHarness::advance(double seconds) { scene_->executor->advance(seconds); }

QVariantList ControllerHarness::engineEQ(int pid) const {
    QVariantList gains;
    // Gives an empty list when the engine holds no EQ for the pid.
    if (auto preset = scene_->taps->getEQ(pid))
        for (float gain : preset->gains) gains.append(gain);
    return gains;
}

QVariant ControllerHarness::engineOutputDevice(int pid) const {
    auto uid = scene_->taps->getOutputDeviceUID(pid);
    // Gives a null QVariant when the engine holds no output device for the pid.
    return uid ? QVariant(QString::fromStdString(*uid)) : QVariant();
}

QVariantMap ControllerHarness::engineCompressor(int pid) const {
    auto preset = scene_->taps->getCompressor(pid);
    // Gives an empty map when the engine holds no compressor for the pid.
    return preset ? compressorToVariant(*preset) : QVariantMap();
}

}  // namespace tessaphone::control::testing
