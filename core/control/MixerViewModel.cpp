/*
 * Builds the mixer's controllers around one shared AppRecords and presents them to the UI as a
 * single QObject. The constructor uses the standard tap manager, discovery, output-device manager
 * and settings store when none is given, then creates the controllers in dependency order, each
 * taking references to the ones made before it, and re-emits their change signals as its own.
 * start reads the master volume, runs the first refresh and starts its timer, watchers and hot
 * keys. Most other methods forward to one controller; the record readers give a default value when
 * a process has no record.
 */
#include "control/MixerViewModel.h"

#include <algorithm>

#include "control/AppControls.h"
#include "control/AppListModel.h"
#include "control/AppRefresh.h"
#include "control/AudioDeviceQueries.h"
#include "control/CompressorVariant.h"
#include "control/LevelMonitor.h"
#include "control/MasterVolume.h"
#include "control/NotificationCenter.h"
#include "control/OutputDevicesModel.h"
#include "control/ProfileControl.h"
#include "control/ProfilesModel.h"
#include "control/RecordingControl.h"
#include "control/SettingsStore.h"
#include "control/TapControl.h"
#include "control/ViewModelLog.h"
#include "engine/AudioProcessDiscovery.h"
#include "engine/AudioTapManager.h"
#include "hotkeys/HotkeyManager.h"

namespace tessaphone::control {

namespace {

// Master-volume change per hot-key press; twenty presses go from 0 to 1. The up and down handlers
// clamp the result to 0...1.
constexpr float kHotkeyVolumeStep = 0.05f;

}  // namespace

// A function-local static built once, so the returned reference stays valid for the whole run.
const QString& MixerViewModel::toggleCommandCenter() {
    static const QString name = QStringLiteral("com.quillmere.tessaphone.toggleCommandCenter");
    return name;
}

const platform::Log& MixerViewModel::log() { return viewModelLog(); }

// Delegates to TapControl so that callers of this method and TapControl use the same key for an
// application.
std::string MixerViewModel::settingsKey(const engine::AudioApp& app) { return TapControl::settingsKey(app); }

MixerViewModel::MixerViewModel(platform::Executor& executor, platform::AudioSystem& audioSystem,
                               const platform::Clock& clock, std::shared_ptr<settings::KeyValueStore> defaults,
                               std::shared_ptr<engine::AudioTapping> tapManager,
                               std::shared_ptr<engine::AudioDiscovering> discovery,
                               std::shared_ptr<engine::OutputDeviceManager> outputDeviceManager,
                               std::shared_ptr<SettingsStoring> settingsStore, QObject* parent)
    : QObject(parent), executor_(executor), audioSystem_(audioSystem), clock_(clock) {
    // An absent collaborator is replaced by the standard one.
    tapManager_ =
        tapManager ? std::move(tapManager) : std::make_shared<engine::AudioTapManager>(audioSystem, executor, clock);
    discovery_ = discovery ? std::move(discovery) : std::make_shared<engine::AudioProcessDiscovery>(audioSystem);
    outputDeviceManager_ = outputDeviceManager ? std::move(outputDeviceManager)
                                               : std::make_shared<engine::OutputDeviceManager>(audioSystem, executor);
    // The store receives a copy of `defaults`; the pointer is moved away only later, into
    // ProfileControl.
    settingsStore_ = settingsStore ? std::move(settingsStore) : std::make_shared<SettingsStore>(defaults, &executor);

    // Every controller below shares this one tap-manager instance.
    engine::AudioTapping& engine = *tapManager_;
    // The records come first because every controller keeps a reference to them. Each later
    // controller takes references to ones created above it, so this order has to be kept.
    records_ = std::make_unique<AppRecords>();
    recording_ = std::make_unique<RecordingControl>(*records_, engine, executor);
    master_ = std::make_unique<MasterVolume>(*records_, engine, audioSystem, executor);
    controls_ = std::make_unique<AppControls>(*records_, engine, *settingsStore_);
    // The re-tap callback reaches taps_ through `this`, since TapControl is only created on the
    // next statement and itself needs levels_. The callback must not be invoked before taps_
    // exists.
    levels_ = std::make_unique<LevelMonitor>(*records_, engine, *recording_, executor, clock,
                                             [this](ProcessID pid) { taps_->retap(pid); });
    taps_ = std::make_unique<TapControl>(*records_, engine, *settingsStore_, *outputDeviceManager_, audioSystem, *controls_,
                                         *recording_, *levels_);
    refresh_ = std::make_unique<AppRefresh>(*records_, engine, discovery_, *settingsStore_,
                                            AppRefresh::Parts{*taps_, *controls_, *recording_, *levels_, *master_},
                                            executor, clock);
    // Last use of `defaults`, so it is moved here.
    profiles_ = std::make_unique<ProfileControl>(
        *records_, engine, ProfileControl::Parts{*controls_, *master_, *recording_}, clock, std::move(defaults));
    // Runs only once every controller exists, since it connects signals from each of them.
    forwardSignals();

    // Owned by this object through the Qt parent, so there is no delete for it.
    outputDevices_ = new OutputDevicesModel(this);
    // Filled once before its signal is connected, so a defaultDeviceUIDChanged raised by this
    // first fill reaches no connection.
    syncOutputDevices();
    connect(outputDevices_, &OutputDevicesModel::defaultDeviceUIDChanged, this, &MixerViewModel::defaultDeviceUIDChanged);
    // Every device change re-syncs the list model, but only a change of the available devices
    // emits availableDevicesChanged. The callback captures `this`, so the destructor removes the
    // observer.
    deviceObserver_ = outputDeviceManager_->addObserver([this](engine::OutputDeviceManager::Change change) {
        syncOutputDevices();
        if (change == engine::OutputDeviceManager::Change::availableDevices) emit availableDevicesChanged();
    });

    // Auto-tap is set only when a value was saved; otherwise the refresh controller keeps its own
    // default.
    if (auto stored = settingsStore_->loadAutoTapEnabled()) setAutoTapEnabled(*stored);
}

void MixerViewModel::start(std::unique_ptr<hotkeys::HotkeyManager> hotkeys) {
    // Takes the device's volume into the model only; nothing is written to a device before the
    // first refresh.
    master_->readDefaultDevice();
    refresh_->refreshApps();
    refresh_->startTimer();
    refresh_->watchPlaybackStarts();
    refresh_->watchServiceState();
    registerHotkeys(std::move(hotkeys));
    // The level timer starts with the first tap.
}

MixerViewModel::~MixerViewModel() {
    // Removed first, so a device change can no longer call back into an object being destroyed.
    outputDeviceManager_->removeObserver(deviceObserver_);
    // The last changes reach the disk before the controller goes (at quit).
    settingsStore_->flush();
    // After this reset, hot-key callbacks wrapped with lifetime_.guard do nothing if they still
    // fire.
    lifetime_.reset();
}

void MixerViewModel::forwardSignals() {
    connect(records_.get(), &AppRecords::recordingCountChanged, this, &MixerViewModel::recordingCountChanged);
    connect(recording_.get(), &RecordingControl::formatChanged, this, &MixerViewModel::recordingFormatChanged);
    connect(recording_.get(), &RecordingControl::modeChanged, this, &MixerViewModel::recordingModeChanged);
    connect(recording_.get(), &RecordingControl::saveDirectoryChanged, this,
            &MixerViewModel::recordingSaveDirectoryChanged);
    connect(recording_.get(), &RecordingControl::lastRecordingURLChanged, this, &MixerViewModel::lastRecordingURLChanged);
    connect(recording_.get(), &RecordingControl::lastRecordingAppNameChanged, this,
            &MixerViewModel::lastRecordingAppNameChanged);
    connect(recording_.get(), &RecordingControl::showRecordingCompleteChanged, this,
            &MixerViewModel::showRecordingCompleteChanged);
    connect(recording_.get(), &RecordingControl::startNoticeChanged, this, &MixerViewModel::recordingStartNoticeChanged);
    connect(master_.get(), &MasterVolume::volumeChanged, this, &MixerViewModel::masterVolumeChanged);
    connect(master_.get(), &MasterVolume::isMutedChanged, this, &MixerViewModel::isMasterMutedChanged);
    connect(levels_.get(), &LevelMonitor::noiseGateOpenChanged, this, &MixerViewModel::noiseGateOpenChanged);
    connect(levels_.get(), &LevelMonitor::ticked, this, &MixerViewModel::levelTicked);
    connect(refresh_.get(), &AppRefresh::autoTapEnabledChanged, this, &MixerViewModel::autoTapEnabledChanged);
    connect(refresh_.get(), &AppRefresh::discoveryApplied, this, &MixerViewModel::discoveryApplied);
    connect(profiles_.get(), &ProfileControl::profilesChanged, this, &MixerViewModel::audioProfilesChanged);
    connect(profiles_.get(), &ProfileControl::activeProfileIDChanged, this, &MixerViewModel::activeProfileIDChanged);
}

void MixerViewModel::syncOutputDevices() {
    std::vector<OutputDevicesModel::Device> devices;
    for (const auto& device : outputDeviceManager_->availableDevices()) {
        auto transport = audioSystem_.transportType(device.id);
        // A failed transport-type query is recorded as 0.
        devices.push_back({device, transport.ok() ? transport.value : 0u});
    }
    outputDevices_->sync(devices, outputDeviceManager_->defaultDeviceUID());
}

// ---- Published state ----------------------------------------------------------------------------

const std::vector<engine::AudioApp>& MixerViewModel::audioApps() const { return records_->audioApps(); }
float MixerViewModel::masterVolume() const { return master_->volume(); }
bool MixerViewModel::autoTapEnabled() const { return refresh_->autoTapEnabled(); }
bool MixerViewModel::isMasterMuted() const { return master_->isMuted(); }
engine::RecordingFormat MixerViewModel::recordingFormat() const { return recording_->format(); }
engine::RecordingMode MixerViewModel::recordingMode() const { return recording_->mode(); }
const std::filesystem::path& MixerViewModel::recordingSaveDirectory() const { return recording_->saveDirectory(); }
const std::vector<AudioProfile>& MixerViewModel::audioProfiles() const { return profiles_->profiles(); }
std::optional<QUuid> MixerViewModel::activeProfileID() const { return profiles_->activeProfileID(); }
const std::optional<std::filesystem::path>& MixerViewModel::lastRecordingURL() const {
    return recording_->lastRecordingURL();
}
const std::optional<std::string>& MixerViewModel::lastRecordingAppName() const {
    return recording_->lastRecordingAppName();
}
bool MixerViewModel::showRecordingComplete() const { return recording_->showRecordingComplete(); }
double MixerViewModel::maxRecordingDuration() const { return recording_->maxDuration(); }
// Recounted from the records on every call.
int MixerViewModel::recordingCount() const {
    return static_cast<int>(records_->pidsWhere(&AppMixerRecord::recording).size());
}
const AppMixerRecord* MixerViewModel::record(ProcessID pid) const { return records_->record(pid); }
const MixerViewModel::PIDMap<AppMixerRecord>& MixerViewModel::records() const { return records_->all(); }
const std::optional<std::string>& MixerViewModel::recordingStartNotice() const { return recording_->startNotice(); }

void MixerViewModel::setAutoTapEnabled(bool enabled) { refresh_->setAutoTapEnabled(enabled); }

void MixerViewModel::setLaunchAtLogin(bool enabled) {
    // Stored and announced only; no system setting is changed here. The signal fires even when the
    // value is unchanged.
    launchAtLogin_ = enabled;
    emit launchAtLoginChanged();
}

void MixerViewModel::setSelectedConsolePID(std::optional<ProcessID> pid) {
    // Emits on every call, even for the same pid.
    selectedConsolePID_ = pid;
    emit selectedConsolePIDChanged();
}

void MixerViewModel::setRecordingFormat(engine::RecordingFormat format) { recording_->setFormat(format); }
void MixerViewModel::setRecordingMode(engine::RecordingMode mode) { recording_->setMode(mode); }
void MixerViewModel::setRecordingSaveDirectory(std::filesystem::path directory) {
    recording_->setSaveDirectory(std::move(directory));
}
void MixerViewModel::setActiveProfileID(std::optional<QUuid> id) { profiles_->setActiveProfileID(id); }
void MixerViewModel::setShowRecordingComplete(bool shown) { recording_->setShowRecordingComplete(shown); }
void MixerViewModel::setEQSettingsEntry(ProcessID pid, const dsp::EQPreset& preset) {
    controls_->setEQSettingsEntry(pid, preset);
}

bool MixerViewModel::popoverVisible() const { return levels_->popoverVisible(); }
bool MixerViewModel::consoleVisible() const { return levels_->consoleVisible(); }
void MixerViewModel::setPopoverVisible(bool visible) { levels_->setPopoverVisible(visible); }
void MixerViewModel::setConsoleVisible(bool visible) { levels_->setConsoleVisible(visible); }
float MixerViewModel::preMuteVolume() const { return master_->preMuteVolume(); }

// ---- Refresh and level loops --------------------------------------------------------------------

void MixerViewModel::refreshApps() { refresh_->refreshApps(); }
void MixerViewModel::refreshAppsSync() { refresh_->refreshAppsSync(); }
void MixerViewModel::updateRefreshTimer() { refresh_->updateTimer(); }
std::optional<double> MixerViewModel::refreshTimerInterval() const { return refresh_->timerInterval(); }
void MixerViewModel::updateLevelTimer() { levels_->updateTimer(); }
std::optional<double> MixerViewModel::levelTimerInterval() const { return levels_->timerInterval(); }
void MixerViewModel::setProcessStatsSource(std::shared_ptr<const platform::ProcReader> reader) {
    levels_->setProcessStatsSource(std::move(reader));
}

// ---- Hot keys -----------------------------------------------------------------------------------

void MixerViewModel::registerHotkeys(std::unique_ptr<hotkeys::HotkeyManager> manager) {
    // Each callback is wrapped by lifetime_.guard, so one that arrives after the destructor's
    // reset does nothing.
    manager->registerDefaults(lifetime_.guard([this] { hotkeyVolumeUp(); }),
                              lifetime_.guard([this] { hotkeyVolumeDown(); }),
                              lifetime_.guard([this] { toggleMuteAll(); }));
    // Command-Shift-C posts the command-center toggle name as a notification.
    manager->registerHotkey(static_cast<std::uint32_t>(hotkeys::HotkeyManager::KeyCode::c),
                            hotkeys::HotkeyManager::cmdShift, lifetime_.guard([this] { postToggleCommandCenter(); }));
    // The manager is kept only after its hot keys are registered; it then lives as long as this
    // object.
    hotkeyManager_ = std::move(manager);
}

// Goes through setMasterVolume, so the devices are written at once. Example: 0.97 plus 0.05 is
// clamped to 1.0.
void MixerViewModel::hotkeyVolumeUp() { setMasterVolume(std::min(masterVolume() + kHotkeyVolumeStep, 1.0f)); }

void MixerViewModel::hotkeyVolumeDown() { setMasterVolume(std::max(masterVolume() - kHotkeyVolumeStep, 0.0f)); }

void MixerViewModel::postToggleCommandCenter() { NotificationCenter::defaultCenter().post(toggleCommandCenter()); }

// ---- Master volume ------------------------------------------------------------------------------

void MixerViewModel::setMasterVolume(float volume) { master_->setVolume(volume); }
void MixerViewModel::setMasterVolumeUI(float volume) { master_->setVolumeUI(volume); }
void MixerViewModel::applyMasterVolumeToDevices(float volume) { master_->applyToDevices(volume); }
void MixerViewModel::queueMasterVolumeWrite(float volume) { master_->queueWrite(volume); }
void MixerViewModel::toggleMuteAll() { master_->toggleMuteAll(); }
// Both lookups give nullopt when no such device is found.
std::optional<platform::AudioObjectID> MixerViewModel::defaultOutputDeviceID() { return defaultOutputOf(audioSystem_); }
std::optional<platform::AudioObjectID> MixerViewModel::findDeviceID(const std::string& uid) {
    return deviceWithUID(audioSystem_, uid);
}
float MixerViewModel::readDeviceVolume(platform::AudioObjectID device) { return master_->readDeviceVolume(device); }

// ---- Tapping ------------------------------------------------------------------------------------

void MixerViewModel::toggleTap(const engine::AudioApp& app) { taps_->toggleTap(app); }

void MixerViewModel::toggleTapForPID(int pid) {
    // A pid with no listed application is ignored.
    if (const engine::AudioApp* app = records_->listed(pid)) taps_->toggleTap(*app);
}

void MixerViewModel::retap(ProcessID pid) { taps_->retap(pid); }
// Removes each tapped process's tap straight on the tap manager, not through TapControl, and calls
// `afterEach` once after each removal.
void MixerViewModel::endTapsForQuit(const std::function<void()>& afterEach) {
    for (ProcessID pid : records_->pidsWhere(&AppMixerRecord::tapped)) {
        tapManager_->removeTap(pid);
        afterEach();
    }
}
void MixerViewModel::restoreSavedSettings(ProcessID pid, const AppSettings& saved) {
    taps_->restoreSavedSettings(pid, saved);
}

// ---- Per-application controls and readings ------------------------------------------------------

void MixerViewModel::setVolume(int pid, float volume) { controls_->setVolume(pid, volume); }
void MixerViewModel::toggleMute(int pid) { controls_->toggleMute(pid); }
void MixerViewModel::toggleSolo(int pid) { controls_->toggleSolo(pid); }
void MixerViewModel::applySoloState() { controls_->applySoloState(); }
void MixerViewModel::setEQ(int pid, int band, float gain) { controls_->setEQ(pid, band, gain); }
void MixerViewModel::resetEQ(int pid) { controls_->resetEQ(pid); }
void MixerViewModel::setCompressor(int pid, const QVariantMap& preset) {
    // A preset map that compressorFromVariant cannot decode is ignored.
    if (auto decoded = compressorFromVariant(preset)) controls_->setCompressor(pid, *decoded);
}
void MixerViewModel::setLimiterEnabled(int pid, bool enabled) { controls_->setLimiterEnabled(pid, enabled); }
void MixerViewModel::setNormalizationEnabled(int pid, bool enabled) { controls_->setNormalizationEnabled(pid, enabled); }
void MixerViewModel::setStereoWidth(int pid, float width) { controls_->setStereoWidth(pid, width); }
void MixerViewModel::setCrossfeed(int pid, float amount) { controls_->setCrossfeed(pid, amount); }
void MixerViewModel::setBalance(int pid, float balance) { controls_->setBalance(pid, balance); }
void MixerViewModel::setNoiseGate(int pid, bool enabled, float threshold) {
    controls_->setNoiseGate(pid, enabled, threshold);
}
void MixerViewModel::routeApp(int pid, const QString& deviceUID) {
    // An empty UID is passed as no device.
    controls_->routeApp(pid, deviceUID.isEmpty() ? std::nullopt : std::optional(deviceUID.toStdString()));
}
void MixerViewModel::saveSettings(ProcessID pid) { controls_->saveSettings(pid); }

AppSettings MixerViewModel::makeAppSettings(ProcessID pid, bool keepPresetsAsHeld) const {
    const AppMixerRecord* r = record(pid);
    // A process without a record gets the settings of a default-constructed record.
    return r ? r->settings(keepPresetsAsHeld) : AppMixerRecord{}.settings(keepPresetsAsHeld);
}

dsp::EQPreset MixerViewModel::eqPreset(ProcessID pid) const {
    const AppMixerRecord* r = record(pid);
    // The default preset when there is no record or no EQ.
    return r && r->eq ? *r->eq : dsp::EQPreset();
}

QVariantMap MixerViewModel::getCompressor(int pid) const {
    const AppMixerRecord* r = record(pid);
    // The off preset when there is no record or no compressor.
    return compressorToVariant(r && r->compressor ? *r->compressor : dsp::CompressorPreset::off());
}

std::vector<float> MixerViewModel::getCompressorGainReduction(ProcessID pid) {
    if (auto reduction = tapManager_->getCompressorGainReduction(pid)) return *reduction;
    // Three zero readings when the engine gives none for this process.
    return {0.0f, 0.0f, 0.0f};
}

bool MixerViewModel::isTapped(int pid) const { return records_->isTapped(pid); }

bool MixerViewModel::isMuted(int pid) const {
    const AppMixerRecord* r = record(pid);
    return r && r->muted;
}

bool MixerViewModel::isRecording(int pid) const {
    const AppMixerRecord* r = record(pid);
    return r && r->recording;
}

float MixerViewModel::balance(int pid) const {
    const AppMixerRecord* r = record(pid);
    return r ? r->balanceOrCentre() : 0.0f;
}

// The gate counts as open when the engine has no answer for this process.
bool MixerViewModel::isNoiseGateOpen(int pid) { return tapManager_->isNoiseGateOpen(pid).value_or(true); }

float MixerViewModel::audioLevel(int pid) const {
    const AppMixerRecord* r = record(pid);
    // The last published peak, or 0 when there is no record or no reading yet.
    return r ? r->peak.value_or(0.0f) : 0.0f;
}

float MixerViewModel::volume(int pid) const {
    const AppMixerRecord* r = record(pid);
    // Unity gain when there is no record.
    return r ? r->volumeOrUnity() : 1.0f;
}

std::optional<std::string> MixerViewModel::outputDeviceUID(ProcessID pid) const {
    const AppMixerRecord* r = record(pid);
    return r ? r->outputDeviceUID : std::nullopt;
}

// ---- Recording ----------------------------------------------------------------------------------

std::optional<std::filesystem::path> MixerViewModel::stopRecording(ProcessID pid) { return recording_->stop(pid); }
void MixerViewModel::toggleRecording(int pid) { recording_->toggle(pid); }
std::optional<std::filesystem::path> MixerViewModel::startRecording(ProcessID pid) { return recording_->start(pid); }
void MixerViewModel::checkRecordingDurations() { recording_->checkDurations(); }
std::int64_t MixerViewModel::estimatedFileSize(double duration) const { return recording_->estimatedFileSize(duration); }
QString MixerViewModel::formattedFileSize(double duration) const { return recording_->formattedFileSize(duration); }
void MixerViewModel::revealLastRecording() { recording_->revealLastRecording(); }
void MixerViewModel::dismissRecordingStartNotice() { recording_->clearStartNotice(); }
void MixerViewModel::setFileRevealer(std::function<void(const std::filesystem::path&)> reveal) {
    recording_->setFileRevealer(std::move(reveal));
}

// ---- Profiles -----------------------------------------------------------------------------------

const std::vector<std::pair<std::string, std::string>>& MixerViewModel::profileIcons() { return ProfileControl::icons(); }
void MixerViewModel::saveCurrentAsProfile(const QString& name, const QString& icon) {
    profiles_->saveCurrent(name.toStdString(), icon.toStdString());
}
void MixerViewModel::applyProfile(const QUuid& id) {
    // Linear search by id; an unknown id does nothing. The match is passed as a copy, not as a
    // reference into the controller's own profile list.
    for (const auto& profile : audioProfiles())
        if (profile.id == id) return profiles_->apply(AudioProfile(profile));
}
void MixerViewModel::updateProfile(const QUuid& id) { profiles_->update(id); }
void MixerViewModel::renameProfile(const QUuid& id, const QString& name) { profiles_->rename(id, name.toStdString()); }
void MixerViewModel::deleteProfile(const QUuid& id) { profiles_->remove(id); }
void MixerViewModel::loadProfiles() { profiles_->load(); }

// ---- Models -------------------------------------------------------------------------------------

AppListModel* MixerViewModel::applicationsModel() const { return records_->applications(); }
AppListModel* MixerViewModel::tappedChannelsModel() const { return records_->tappedChannels(); }
OutputDevicesModel* MixerViewModel::outputDevicesModel() const { return outputDevices_; }
ProfilesModel* MixerViewModel::profilesModel() const { return profiles_->model(); }

}  // namespace tessaphone::control
