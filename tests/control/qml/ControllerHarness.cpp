#include "ControllerHarness.h"

#include <algorithm>

#include "control/KeyValueStore.h"
#include "control/SettingsStore.h"
#include "platform/AudioBufferList.h"

namespace tessaphone::control::testing {

namespace {

// A discovery that is never asked: the harness hands the controller its listings.
class NoDiscovery final : public engine::AudioDiscovering {
public:
    std::optional<std::vector<engine::AudioApp>> discoverAudioApps() override { return std::vector<engine::AudioApp>{}; }
};

}  // namespace

ControllerHarness::ControllerHarness() { reset(); }

ControllerHarness::~ControllerHarness() { teardown(); }

QUrl ControllerHarness::recordingFolder() const { return QUrl::fromLocalFile(folder_.path()); }

void ControllerHarness::teardown() {
    mixer_.reset();
    devices_.reset();
    taps_.reset();
    if (executor_) executor_->runUntilIdle();
    KeyValueStore::setStandard(nullptr);
}

void ControllerHarness::reset() {
    teardown();
    processes_.clear();
    executor_ = std::make_unique<platform::VirtualExecutor>();
    clock_ = std::make_unique<platform::VirtualClock>(*executor_);
    platform::SimulatedAudioSystem::Options options;
    options.randomSeed = 7;
    audio_ = std::make_unique<platform::SimulatedAudioSystem>(*executor_, options);
    defaults_ = std::make_shared<InMemoryKeyValueStore>();
    KeyValueStore::setStandard(defaults_);

    platform::SimulatedDevice speakers;
    speakers.uid = "speakers";
    speakers.name = "Built-in Speakers";
    audio_->setDefaultOutputDevice(audio_->addDevice(speakers));
    executor_->runUntilIdle();

    taps_ = std::make_shared<engine::AudioTapManager>(*audio_, *executor_, *clock_);
    devices_ = std::make_shared<engine::OutputDeviceManager>(*audio_, *executor_);
    mixer_ = std::make_unique<MixerViewModel>(*executor_, *audio_, *clock_, taps_, std::make_shared<NoDiscovery>(),
                                              devices_, std::make_shared<SettingsStore>(defaults_, executor_.get()),
                                              /*skipTimerAndHotkeys=*/true);
    executor_->runUntilIdle();
    emit mixerChanged();
}

void ControllerHarness::listApps(const QVariantList& apps) {
    std::vector<engine::AudioApp> listed;
    for (const QVariant& entry : apps) {
        const QVariantMap map = entry.toMap();
        engine::AudioApp app;
        app.pid = map.value("pid").toInt();
        app.name = map.value("name").toString().toStdString();
        if (map.contains("bundle")) app.bundleIdentifier = map.value("bundle").toString().toStdString();
        app.isPlaying = map.value("playing", true).toBool();
        if (!processes_.count(app.pid)) processes_[app.pid] = audio_->addProcess(app.pid);
        app.audioObjectID = processes_[app.pid];
        listed.push_back(app);
    }
    executor_->runUntilIdle();
    mixer_->applyDiscoveredApps(listed);
    executor_->runUntilIdle();
}

void ControllerHarness::addDevice(const QString& uid) {
    platform::SimulatedDevice device;
    device.uid = uid.toStdString();
    device.name = uid.toStdString();
    device.transportType = platform::kAudioDeviceTransportTypeUSB;
    audio_->addDevice(device);
    executor_->runUntilIdle();
}

void ControllerHarness::setDefaultDevice(const QString& uid) {
    auto devices = audio_->devices();
    for (auto device : devices.value)
        if (audio_->deviceUID(device).value == uid.toStdString()) audio_->setDefaultOutputDevice(device);
    executor_->runUntilIdle();
}

void ControllerHarness::play(int pid, double amplitude) {
    auto device = taps_->mixDeviceID(pid);
    if (!device) return;
    constexpr std::uint32_t kFrames = 512;
    for (int cycle = 0; cycle < 20; ++cycle) {
        platform::AudioBufferListStorage in(1, 2, kFrames);
        std::fill(in.samples(0), in.samples(0) + 2 * kFrames, static_cast<float>(amplitude));
        platform::AudioBufferListStorage out(1, 2, kFrames);
        audio_->render(*device, in.list(), out.list());
    }
    mixer_->pollLevels();
}

void ControllerHarness::advance(double seconds) { executor_->advance(seconds); }

QVariantList ControllerHarness::engineEQ(int pid) const {
    QVariantList gains;
    if (auto preset = taps_->getEQ(pid))
        for (float gain : preset->gains) gains.append(gain);
    return gains;
}

QVariant ControllerHarness::engineOutputDevice(int pid) const {
    auto uid = taps_->getOutputDeviceUID(pid);
    return uid ? QVariant(QString::fromStdString(*uid)) : QVariant();
}

QVariantMap ControllerHarness::engineCompressor(int pid) const {
    auto preset = taps_->getCompressor(pid);
    return preset ? MixerViewModel::compressorToVariant(*preset) : QVariantMap();
}

}  // namespace tessaphone::control::testing
