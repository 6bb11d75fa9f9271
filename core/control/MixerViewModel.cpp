// Before any Qt header: Log.h declares a member named like Qt's emit macro.
#include "platform/Log.h"

#include "control/MixerViewModel.h"

#include "control/HotkeyManager.h"

#include "control/AppListModel.h"
#include "control/OutputDevicesModel.h"
#include "control/ProfilesModel.h"

#include <algorithm>
#include <cmath>

#include "control/KeyValueStore.h"
#include "control/NotificationCenter.h"
#include "control/ProfileStore.h"
#include "control/RecordingFolder.h"
#include "control/SettingsStore.h"
#include "engine/AudioProcessDiscovery.h"
#include "engine/AudioTapManager.h"

namespace tessaphone::control {

namespace {

constexpr double kRefreshIntervalPlaying = 2.0;
constexpr double kRefreshIntervalIdle = 10.0;
constexpr double kFirstRefreshInterval = 2.0;
constexpr double kLevelIntervalVisible = 1.0 / 60.0;
constexpr double kLevelIntervalHidden = 0.125;
constexpr float kHotkeyVolumeStep = 0.05f;

}  // namespace

const QString& MixerViewModel::toggleCommandCenter() {
    static const QString name = QStringLiteral("com.quillmere.tessaphone.toggleCommandCenter");
    return name;
}

const platform::Log& MixerViewModel::log() {
    static const platform::Log logger("viewModel");
    return logger;
}

std::string MixerViewModel::settingsKey(const engine::AudioApp& app) {
    return app.bundleIdentifier ? *app.bundleIdentifier : app.name;
}

MixerViewModel::MixerViewModel(platform::Executor& executor, platform::AudioSystem& audioSystem,
                               const platform::Clock& clock, std::shared_ptr<engine::AudioTapping> tapManager,
                               std::shared_ptr<engine::AudioDiscovering> discovery,
                               std::shared_ptr<engine::OutputDeviceManager> outputDeviceManager,
                               std::shared_ptr<SettingsStoring> settingsStore, bool skipTimerAndHotkeys,
                               QObject* parent)
    : QObject(parent),
      recordingSaveDirectory_(defaultRecordingDirectory(userRecordingFolderCandidates())),
      executor_(executor),
      audioSystem_(audioSystem),
      clock_(clock),
      discoveryQueue_(executor.makeSerialQueue("com.quillmere.tessaphone.discovery")),
      masterVolumeWrites_(std::make_shared<MasterVolumeWrites>()),
      masterVolumeQueue_(executor.makeSerialQueue("com.quillmere.tessaphone.mastervolume")) {
    // An absent collaborator is replaced by the standard one.
    tapManager_ = tapManager ? std::move(tapManager)
                             : std::make_shared<engine::AudioTapManager>(audioSystem, executor, clock);
    discovery_ = discovery ? std::move(discovery) : std::make_shared<engine::AudioProcessDiscovery>(audioSystem);
    outputDeviceManager_ = outputDeviceManager ? std::move(outputDeviceManager)
                                               : std::make_shared<engine::OutputDeviceManager>(audioSystem, executor);
    settingsStore_ = settingsStore ? std::move(settingsStore)
                                   : std::make_shared<SettingsStore>(KeyValueStore::standard(), &executor);
    profileStore_ = std::make_shared<ProfileStore>(KeyValueStore::standard());

    applications_ = new ApplicationsModel(*this, this);
    tappedChannels_ = new TappedChannelsModel(*this, this);
    outputDevices_ = new OutputDevicesModel(this);
    profiles_ = new ProfilesModel(this);
    syncOutputDevices();
    connect(outputDevices_, &OutputDevicesModel::defaultDeviceUIDChanged, this,
            &MixerViewModel::defaultDeviceUIDChanged);
    deviceObserver_ = outputDeviceManager_->addObserver([this](engine::OutputDeviceManager::Change change) {
        syncOutputDevices();
        if (change == engine::OutputDeviceManager::Change::availableDevices) emit availableDevicesChanged();
    });

    if (auto stored = settingsStore_->loadAutoTapEnabled()) setAutoTapEnabled(*stored);
    audioProfiles_ = profileStore_->loadAll();
    profiles_->sync(audioProfiles_, activeProfileID_);

    if (skipTimerAndHotkeys) return;
    if (auto device = defaultOutputDeviceID()) setMasterVolumeModel(readDeviceVolume(*device));
    refreshApps();
    refreshInterval_ = kFirstRefreshInterval;
    refreshTimer_ = executor_.main().scheduleRepeating(platform::Seconds(kFirstRefreshInterval), whileAlive([this] {
                                                           refreshApps();
                                                           updateRefreshTimer();
                                                       }));
    registerHotkeys();
    // The level timer starts with the first tap (updateLevelTimer).
}

MixerViewModel::~MixerViewModel() {
    outputDeviceManager_->removeObserver(deviceObserver_);
    // The last changes reach the disk before the controller goes (at quit).
    settingsStore_->flush();
    lifetime_.reset();
    if (refreshTimer_) refreshTimer_->cancel();
    if (levelTimer_) levelTimer_->cancel();
}

// ---- Fields that the views set ------------------------------------------------------------------

void MixerViewModel::setAutoTapEnabled(bool enabled) {
    publish(autoTapEnabled_, enabled, &MixerViewModel::autoTapEnabledChanged);
    settingsStore_->saveAutoTapEnabled(autoTapEnabled_);
}

void MixerViewModel::setLaunchAtLogin(bool enabled) {
    publish(launchAtLogin_, enabled, &MixerViewModel::launchAtLoginChanged);
}

void MixerViewModel::setSelectedConsolePID(std::optional<ProcessID> pid) {
    publish(selectedConsolePID_, pid, &MixerViewModel::selectedConsolePIDChanged);
}

void MixerViewModel::setRecordingFormat(engine::RecordingFormat format) {
    publish(recordingFormat_, format, &MixerViewModel::recordingFormatChanged);
}

void MixerViewModel::setRecordingMode(engine::RecordingMode mode) {
    publish(recordingMode_, mode, &MixerViewModel::recordingModeChanged);
}

void MixerViewModel::setRecordingSaveDirectory(std::filesystem::path directory) {
    publish(recordingSaveDirectory_, std::move(directory), &MixerViewModel::recordingSaveDirectoryChanged);
}

void MixerViewModel::setActiveProfileID(std::optional<QUuid> id) {
    activeProfileID_ = id;
    profiles_->sync(audioProfiles_, activeProfileID_);
    emit activeProfileIDChanged();
}

void MixerViewModel::setShowRecordingComplete(bool shown) {
    publish(showRecordingComplete_, shown, &MixerViewModel::showRecordingCompleteChanged);
}

void MixerViewModel::setEQSettingsEntry(ProcessID pid, const dsp::EQPreset& preset) {
    for (float gain : preset.gains)
        if (!std::isfinite(gain)) return;
    change(pid, fieldBit(AppField::eq), [&](AppMixerRecord& r) { r.eq = preset; });
}

void MixerViewModel::setPopoverVisible(bool visible) {
    popoverVisible_ = visible;
    updateLevelTimer();
}

void MixerViewModel::setConsoleVisible(bool visible) {
    consoleVisible_ = visible;
    updateLevelTimer();
}

void MixerViewModel::syncOutputDevices() {
    std::vector<OutputDevicesModel::Device> devices;
    for (const auto& device : outputDeviceManager_->availableDevices()) {
        auto transport = audioSystem_.transportType(device.id);
        devices.push_back({device, transport.ok() ? transport.value : 0u});
    }
    outputDevices_->sync(devices, outputDeviceManager_->defaultDeviceUID());
}

// ---- Refresh loop -------------------------------------------------------------------------------

void MixerViewModel::refreshApps() {
    // The block keeps discovery alive while it runs; the controller itself is only looked at
    // again on the main queue.
    std::weak_ptr<int> alive = lifetime_;
    platform::Queue& mainQueue = executor_.main();
    discoveryQueue_->post([this, alive, discovery = discovery_, &mainQueue] {
        if (alive.expired()) return;
        auto result = discovery->discoverAudioApps();
        mainQueue.post([this, alive, result = std::move(result)] {
            if (!alive.lock()) return;
            // A failed discovery says nothing about what runs: the list and the taps stay.
            if (result) applyDiscoveredApps(*result);
        });
    });
}

void MixerViewModel::refreshAppsSync() {
    if (auto result = discovery_->discoverAudioApps()) applyDiscoveredApps(*result);
}

void MixerViewModel::updateRefreshTimer() {
    const bool anyPlaying =
        std::any_of(audioApps_.begin(), audioApps_.end(), [](const engine::AudioApp& app) { return app.isPlaying; });
    const double wanted = anyPlaying ? kRefreshIntervalPlaying : kRefreshIntervalIdle;
    if (refreshTimer_ && refreshInterval_ == wanted) return;
    if (refreshTimer_) refreshTimer_->cancel();
    refreshInterval_ = wanted;
    refreshTimer_ = executor_.main().scheduleRepeating(platform::Seconds(wanted), whileAlive([this] {
                                                           refreshApps();
                                                           updateRefreshTimer();
                                                       }));
}

// ---- Level loop ---------------------------------------------------------------------------------

void MixerViewModel::updateLevelTimer() {
    const double wanted = (popoverVisible_ || consoleVisible_) ? kLevelIntervalVisible : kLevelIntervalHidden;
    if (pidsWhere(&AppMixerRecord::tapped).empty()) {
        if (levelTimer_) levelTimer_->cancel();
        levelTimer_.reset();
        levelInterval_.reset();
        return;
    }
    if (levelTimer_ && levelInterval_ == wanted) return;
    if (levelTimer_) levelTimer_->cancel();
    levelInterval_ = wanted;
    levelTimer_ = executor_.main().scheduleRepeating(platform::Seconds(wanted), whileAlive([this] { levelTick(); }));
}

// ---- Hot keys -----------------------------------------------------------------------------------

void MixerViewModel::registerHotkeys() {
    auto manager = std::make_shared<HotkeyManager>(executor_);
    manager->registerDefaults(whileAlive([this] { hotkeyVolumeUp(); }), whileAlive([this] { hotkeyVolumeDown(); }),
                              whileAlive([this] { toggleMuteAll(); }));
    manager->registerHotkey(static_cast<std::uint32_t>(HotkeyManager::KeyCode::c), HotkeyManager::cmdShift,
                            whileAlive([this] { postToggleCommandCenter(); }));
    hotkeyManager_ = std::move(manager);
}

void MixerViewModel::hotkeyVolumeUp() { setMasterVolume(std::min(masterVolume_ + kHotkeyVolumeStep, 1.0f)); }

void MixerViewModel::hotkeyVolumeDown() { setMasterVolume(std::max(masterVolume_ - kHotkeyVolumeStep, 0.0f)); }

void MixerViewModel::postToggleCommandCenter() { NotificationCenter::defaultCenter().post(toggleCommandCenter()); }

}  // namespace tessaphone::control
