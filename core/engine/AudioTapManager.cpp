/*
 * Keeps one record per tapped process, each holding a private, muted stereo-mixdown process tap,
 * an aggregate device that plays it, a render callback started on that device, and two recorders
 * (processed and original). The accessors take the manager's guard and reach a record through
 * find, which also collects retired stages and logs a pending first-cycle report. Effect stages
 * are built on first use and published to the callback, while plain parameters are relaxed atomics
 * the callback reads. Teardown runs tap, callback, recordings, then device, and the last reference
 * to a record is released only after the guard is left. A repeating main-queue timer, reached
 * through a weak token, polls first-cycle reports until no tap awaits one.
 */
#include "engine/AudioTapManager.h"

#include "engine/RenderCallback.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace tessaphone::engine {

namespace {

constexpr float kCrossfeedCreateAmount = 0.01f;

}  // namespace

// The token carries a back pointer that timer work reaches only through a weak_ptr. ownPID_ lets
// createTap refuse to tap this process itself.
AudioTapManager::AudioTapManager(platform::AudioSystem& audioSystem, platform::Executor& executor,
                                 const platform::Clock& clock)
    : audioSystem_(audioSystem),
      executor_(executor),
      clock_(clock),
      ownPID_(::getpid()),
      token_(std::make_shared<Token>(Token{this})) {
    // Listeners are installed here and removed first in the destructor, so no device notification
    // reaches a manager being torn down.
    installDeviceListeners();
}

// Listeners go first and the token second, so timer callbacks that fire from here on find nothing
// to lock; only then are the timer and the taps torn down.
AudioTapManager::~AudioTapManager() {
    removeDeviceListeners();
    // Queued and delayed work finds the token gone and does nothing.
    token_.reset();
    if (firstCycleTimer_) firstCycleTimer_->cancel();
    // The pids are copied under the guard and removed afterwards, because removeTap takes the
    // guard itself and erases from activeTaps, so the map is never iterated while it changes.
    std::vector<ProcessID> pids;
    {
        Guard guard(*this);
        for (const auto& entry : activeTaps) pids.push_back(entry.first);
    }
    for (ProcessID pid : pids) removeTap(pid);
}

// Takes no guard: every caller already holds it. An unknown pid gives nullptr and no report is
// touched.
std::shared_ptr<TapState> AudioTapManager::find(ProcessID pid) {
    // Only the tap looked up: a lookup of every tap at each level tick must not visit every tap.
    auto it = activeTaps.find(pid);
    if (it == activeTaps.end()) return nullptr;
    reportFirstCycle(*it->second);
    return it->second;
}

// ---- Creating and removing taps -------------------------------------------------------------------

bool AudioTapManager::createTap(ProcessID pid, std::optional<AudioObjectID> audioObjectID) {
    // A record that is given up is released after the lock: releasing its recorders waits for
    // their writer queues.
    std::shared_ptr<TapState> released;
    // The guard is held for the whole creation. Because released is declared before it, a record
    // given up is destroyed after the guard unlocks. A second call for a tapped pid succeeds
    // without creating anything.
    Guard guard(*this);
    if (find(pid)) {
        log_.info("Tap already exists for PID %d", pid);
        return true;
    }

    // Discovery never offers these, but a caller may name any pid: tapping the mixer would feed
    // its own output back into itself, and no process has a pid below 1.
    if (pid < 1 || pid == ownPID_) {
        log_.error("No audio process found for PID %d", pid);
        return false;
    }

    // A caller-supplied object is used as is; otherwise the process object is looked up, and a
    // failed lookup is logged the same way as a refused pid.
    AudioObjectID processObject = platform::kAudioObjectUnknown;
    if (audioObjectID) {
        processObject = *audioObjectID;
    } else if (auto found = findProcessObject(pid)) {
        processObject = *found;
    } else {
        log_.error("No audio process found for PID %d", pid);
        return false;
    }

    // The tap mixes the single process down to stereo, is marked muted and private, and is named
    // after the pid, e.g. "Tessaphone_412".
    platform::TapDescription description = platform::TapDescription::stereoMixdownOfProcesses({processObject});
    description.name = "Tessaphone_" + std::to_string(pid);
    description.muteBehavior = platform::TapMuteBehavior::muted;
    description.isPrivate = true;
    auto tap = audioSystem_.createProcessTap(description);
    // Nothing has been created yet, so a failure needs no unwinding.
    if (!tap.ok()) {
        log_.error("Failed to create audio capture: OSStatus %d", tap.status);
        return false;
    }
    const AudioObjectID tapID = tap.value;
    log_.info("Created tap %u for PID %d", tapID, pid);
    // The uuid is read from the description after creation and is what the aggregate device is
    // built around.
    const std::string tapUUID = description.uuid;

    // A process whose streams the user routed to an output of their choice keeps playing there:
    // that output is the tap's route.
    std::optional<std::string> route;
    // The route is set only when the query succeeds; otherwise it stays empty and is stored as
    // such in outputDeviceUID.
    if (auto preferred = audioSystem_.processPreferredOutputDevice(processObject); preferred.ok()) route = preferred.value;
    auto aggregate = createAggregateDevice(tapUUID, pid, route);
    // Without a device the tap is destroyed, so a failed creation leaves no tap behind.
    if (!aggregate) {
        audioSystem_.destroyProcessTap(tapID);
        return false;
    }
    log_.info("Created audio device %u", aggregate->aggregateID);
    resetOutputVolume(aggregate->aggregateID);

    auto state = std::make_shared<TapState>(pid, processObject, tapID, tapUUID, aggregate->aggregateID);
    // An id of 0 means no Bluetooth output was chosen, and the field keeps its default.
    if (aggregate->bluetoothOutputID != 0) state->btOutputDeviceID = aggregate->bluetoothOutputID;
    state->outputDeviceUID = route;
    // The record is registered before the callback starts, so the failure path below has to erase
    // it again.
    activeTaps[pid] = state;

    // A read that "succeeds" with an unusable rate or no channels would give every stage NaN
    // coefficients; it counts as a failed read. Without the tap's format (a graph settles it
    // only once it runs) the device that plays the tap sets the rate, until the first cycle's
    // report finds the format readable (learnTapFormat).
    if (!learnTapFormat(*state)) {
        // The fallback rate is taken only when it is finite and positive; otherwise the record's
        // own rate stays.
        auto rate = audioSystem_.nominalSampleRate(aggregate->aggregateID);
        if (rate.ok() && std::isfinite(rate.value) && rate.value > 0) state->sampleRate = rate.value;
    }

    logStreamConfiguration(aggregate->aggregateID);

    // Both recorders always take two channels, whatever the tap delivers.
    state->recorder = std::make_unique<AudioRecorder>(state->sampleRate, 2, executor_, clock_);
    state->dryRecorder = std::make_unique<AudioRecorder>(state->sampleRate, 2, executor_, clock_);

    // On failure the steps are undone in reverse: device, then tap, then map entry. The record is
    // moved into released so its recorders are destroyed after the guard is left.
    auto callbackID = startIOProc(state);
    if (!callbackID) {
        audioSystem_.destroyAggregateDevice(state->mixDeviceID);
        state->mixDeviceID = 0;
        audioSystem_.destroyProcessTap(tapID);
        activeTaps.erase(pid);
        released = std::move(state);
        return false;
    }
    // Kept so stopIOProc can stop and destroy this exact callback.
    state->callbackID = *callbackID;
    log_.info("Audio pipeline active for PID %d", pid);
    return true;
}

void AudioTapManager::removeTap(ProcessID pid) {
    // The record's last reference goes after the lock: releasing its recorders waits for their
    // writer queues.
    std::shared_ptr<TapState> state;
    // state is declared before the guard, so when this reference is the last one the record and
    // its recorders are destroyed after the guard unlocks.
    Guard guard(*this);
    state = find(pid);
    if (!state) return;
    activeTaps.erase(pid);

    // The tap goes first: its process moves back to its own output while the callback still
    // plays it, so nothing falls silent in between.
    audioSystem_.destroyProcessTap(state->tapID);
    // The callback stops before its device goes (stop returns after its last cycle), so the
    // recorders below get everything it produced.
    stopIOProc(*state);
    // A running recording ends with its final drain, so the file is complete before the
    // recorders go.
    if (state->recorder && state->recorder->isRecording()) state->recorder->stopRecording();
    if (state->dryRecorder && state->dryRecorder->isRecording()) state->dryRecorder->stopRecording();
    // The mode goes back to its default, matching stopRecording.
    state->recordingMode = RecordingMode::processed;

    // 0 marks a record without a device; the id is cleared so nothing destroys it twice.
    if (state->mixDeviceID != 0) {
        audioSystem_.destroyAggregateDevice(state->mixDeviceID);
        state->mixDeviceID = 0;
    }
    log_.info("Removed tap for PID %d", pid);
}

// Fails on a failed read or an unusable format and changes nothing then. On success it marks the
// format known, takes its channel count and adopts its rate. Called at creation and again after
// the first cycle.
bool AudioTapManager::learnTapFormat(TapState& state) {
    auto format = audioSystem_.tapFormat(state.tapID);
    if (!format.ok() || !isUsableTapFormat(format.value)) return false;
    state.tapFormatKnown = true;
    state.channels = int(format.value.mChannelsPerFrame);
    log_.debug("Tap format: %fHz, %uch", format.value.mSampleRate, format.value.mChannelsPerFrame);
    state.adoptSampleRate(format.value.mSampleRate);
    return true;
}

// 48000 Hz with 2 channels passes; a NaN or zero rate, or 0 channels, fails.
bool AudioTapManager::isUsableTapFormat(const platform::AudioStreamBasicDescription& format) {
    return std::isfinite(format.mSampleRate) && format.mSampleRate > 0 && format.mChannelsPerFrame > 0;
}

// Same copy-then-remove pattern as the destructor, since removeTap takes the guard and edits the
// map.
void AudioTapManager::removeAllTaps() {
    std::vector<ProcessID> pids;
    {
        Guard guard(*this);
        for (const auto& entry : activeTaps) pids.push_back(entry.first);
    }
    for (ProcessID pid : pids) removeTap(pid);
}

// The device is stopped before the callback id is destroyed, and the callback's cell is deleted
// only after both, when no cycle can still reach it.
void AudioTapManager::stopIOProc(TapState& state) {
    if (state.callbackID) {
        audioSystem_.deviceStop(state.mixDeviceID, *state.callbackID);
        audioSystem_.destroyIOProcID(state.mixDeviceID, *state.callbackID);
        state.callbackID.reset();
    }
    if (state.callbackRef) {
        // The record outlives the cell: the caller holds it.
        delete state.callbackRef;
        state.callbackRef = nullptr;
    }
    // Cleared so the first-cycle timer stops waiting for this tap.
    state.firstCycleAwaited = false;
    // No cycle can run now, so every retired stage can go.
    state.collectRetired();
}

// ---- Volume, mute, routing ------------------------------------------------------------------------

void AudioTapManager::setVolume(ProcessID pid, float volume) {
    // Volume is clamped to 0…2 (3.0 becomes 2.0), and setting it also unmutes the tap.
    Guard guard(*this);
    if (auto state = find(pid)) {
        state->volume.store(std::clamp(volume, 0.0f, 2.0f), relaxed);
        state->isMuted.store(false, relaxed);
    }
}

std::optional<float> AudioTapManager::getVolume(ProcessID pid) {
    Guard guard(*this);
    // Unknown taps give nothing, as do the other optional getters below.
    if (auto state = find(pid)) return state->volume.load(relaxed);
    return std::nullopt;
}

void AudioTapManager::setMuted(ProcessID pid, bool muted) {
    Guard guard(*this);
    if (auto state = find(pid)) state->isMuted.store(muted, relaxed);
}

bool AudioTapManager::isMuted(ProcessID pid) {
    Guard guard(*this);
    if (auto state = find(pid)) return state->isMuted.load(relaxed);
    // An unknown tap reads as not muted.
    return false;
}

bool AudioTapManager::hasTap(ProcessID pid) {
    Guard guard(*this);
    return find(pid) != nullptr;
}

std::optional<std::string> AudioTapManager::getOutputDeviceUID(ProcessID pid) {
    Guard guard(*this);
    if (auto state = find(pid)) return state->outputDeviceUID;
    return std::nullopt;
}

// ---- Equaliser, levels, balance, gate -------------------------------------------------------------

void AudioTapManager::setEQ(ProcessID pid, int band, float gain) {
    Guard guard(*this);
    auto state = find(pid);
    if (!state) return;
    // The equaliser is built and published on the first gain change; the gain is then set on the
    // live stage.
    if (!state->eqProcessor.current()) state->eqProcessor.publish(state->makeEqualiser());
    state->eqProcessor.current()->setGain(band, gain);
}

std::optional<dsp::EQPreset> AudioTapManager::getEQ(ProcessID pid) {
    Guard guard(*this);
    auto state = find(pid);
    // No equaliser until a gain has been set, so nothing is returned before then.
    if (!state || !state->eqProcessor.current()) return std::nullopt;
    return state->eqProcessor.current()->currentPreset();
}

std::optional<AudioLevel> AudioTapManager::getAudioLevel(ProcessID pid) {
    Guard guard(*this);
    // These are the last values the callback stored, read with relaxed order.
    if (auto state = find(pid)) return AudioLevel{state->rmsLevel.load(relaxed), state->peakLevel.load(relaxed)};
    return std::nullopt;
}

void AudioTapManager::setBalance(ProcessID pid, float balance) {
    Guard guard(*this);
    // Balance is clamped to -1…1.
    if (auto state = find(pid)) state->balance.store(std::clamp(balance, -1.0f, 1.0f), relaxed);
}

std::optional<float> AudioTapManager::getBalance(ProcessID pid) {
    Guard guard(*this);
    if (auto state = find(pid)) return state->balance.load(relaxed);
    return std::nullopt;
}

void AudioTapManager::setNoiseGate(ProcessID pid, bool enabled, float threshold) {
    Guard guard(*this);
    auto state = find(pid);
    if (!state) return;
    state->noiseGateThreshold.store(threshold, relaxed);
    // The dB threshold is also kept as linear amplitude: -20 dB gives 10^-1 = 0.1, and -40 dB
    // gives 0.01.
    state->noiseGateThresholdLinear.store(std::pow(10.0f, threshold / 20.0f), relaxed);
    // Disabling resets the gate to open, no silent count and full gain before the flag is cleared,
    // so a later enable starts from an open gate.
    if (!enabled) {
        state->gateOpen.store(true, relaxed);
        state->gateSilentCount.store(0, relaxed);
        state->gateFadeGain.store(1.0f, relaxed);
    }
    state->noiseGateEnabled.store(enabled, relaxed);
}

std::optional<bool> AudioTapManager::isNoiseGateOpen(ProcessID pid) {
    Guard guard(*this);
    auto state = find(pid);
    if (!state) return std::nullopt;
    // A disabled gate always reports open.
    if (!state->noiseGateEnabled.load(relaxed)) return true;
    return state->gateOpen.load(relaxed);
}

// ---- Compressor -----------------------------------------------------------------------------------

void AudioTapManager::setCompressor(ProcessID pid, const dsp::CompressorPreset& preset) {
    Guard guard(*this);
    auto state = find(pid);
    if (!state) return;
    // An off preset retires the stage; with no stage it does nothing.
    if (preset.isOff()) {
        // Retired, not freed: a cycle may still be inside it.
        if (state->compressor.current()) state->compressor.publish(nullptr);
        return;
    }
    if (!state->compressor.current()) {
        auto compressor = state->makeCompressor();
        // Configured before it is published, so no cycle sees it half set up.
        compressor->apply(preset);
        state->compressor.publish(std::move(compressor));
        return;
    }
    // An existing stage takes the new preset in place.
    state->compressor.current()->apply(preset);
}

std::optional<dsp::CompressorPreset> AudioTapManager::getCompressor(ProcessID pid) {
    Guard guard(*this);
    auto state = find(pid);
    if (!state || !state->compressor.current()) return std::nullopt;
    return state->compressor.current()->currentPreset();
}

std::optional<std::vector<float>> AudioTapManager::getCompressorGainReduction(ProcessID pid) {
    Guard guard(*this);
    auto state = find(pid);
    if (!state || !state->compressor.current()) return std::nullopt;
    const dsp::CompressorProcessor& compressor = *state->compressor.current();
    std::vector<float> reduction;
    // One value per band, bandCount values in all.
    for (int band = 0; band < dsp::CompressorProcessor::bandCount; ++band)
        reduction.push_back(compressor.gainReduction(band));
    return reduction;
}

// ---- Recording ------------------------------------------------------------------------------------

RecordingFiles AudioTapManager::startRecording(ProcessID pid, const std::string& appName, RecordingFormat format,
                                               const std::filesystem::path& directory, RecordingMode mode) {
    Guard guard(*this);
    auto state = find(pid);
    // An unknown tap starts nothing and reports no files.
    if (!state) return {};
    // The mode is stored first; isRecording and recordingDuration pick their recorder by it.
    state->recordingMode = mode;
    RecordingFiles files;
    switch (mode) {
    // The file name base gets a suffix only when it must tell two files apart: "Music" gives
    // "Music" alone, "Music_original" alone, or "Music_processed" and "Music_original" together.
    case RecordingMode::processed: files.wet = state->recorder->startRecording(appName, format, directory); break;
    case RecordingMode::original:
        files.dry = state->dryRecorder->startRecording(appName + "_original", format, directory);
        break;
    case RecordingMode::both:
        files.wet = state->recorder->startRecording(appName + "_processed", format, directory);
        // The original recorder is started only if the processed one started.
        if (files.wet) files.dry = state->dryRecorder->startRecording(appName + "_original", format, directory);
        // Half a recording would be reported as running while its duration and time limit follow
        // the recorder that failed: both or neither, and no empty file left behind.
        if (!files.wet || !files.dry) {
            if (files.wet) state->recorder->discardRecording();
            state->recordingMode = RecordingMode::processed;
            return {};
        }
        break;
    }
    return files;
}

RecordingFiles AudioTapManager::stopRecording(ProcessID pid) {
    Guard guard(*this);
    auto state = find(pid);
    if (!state) return {};
    RecordingFiles files;
    // Both recorders are stopped whatever the mode; each reports nothing when it was not
    // recording.
    files.wet = state->recorder->stopRecording();
    files.dry = state->dryRecorder->stopRecording();
    state->recordingMode = RecordingMode::processed;
    return files;
}

bool AudioTapManager::isRecording(ProcessID pid) {
    Guard guard(*this);
    auto state = find(pid);
    if (!state) return false;
    // Original mode is followed through the dry recorder; processed and both through the processed
    // one.
    const auto& active = state->recordingMode == RecordingMode::original ? state->dryRecorder : state->recorder;
    return active->isRecording();
}

double AudioTapManager::recordingDuration(ProcessID pid) {
    Guard guard(*this);
    auto state = find(pid);
    if (!state) return 0;
    const auto& active = state->recordingMode == RecordingMode::original ? state->dryRecorder : state->recorder;
    // Returns 0 when the followed recorder is not recording.
    return active->isRecording() ? active->duration() : 0.0;
}

// ---- Diagnostics ----------------------------------------------------------------------------------

std::uint64_t AudioTapManager::getCallbackCount(ProcessID pid) {
    Guard guard(*this);
    if (auto state = find(pid)) return state->callbackCount.load(relaxed);
    return 0;
}

std::optional<TapDiagnostics> AudioTapManager::getDiagnostics(ProcessID pid) {
    Guard guard(*this);
    auto state = find(pid);
    if (!state) return std::nullopt;
    TapDiagnostics diagnostics;
    // Counters are narrowed to int for the diagnostics record.
    diagnostics.inBufs = int(state->diagInBufCount.load(relaxed));
    diagnostics.inBytes = int(state->diagInBufBytes.load(relaxed));
    diagnostics.inPeak = state->diagInPeak.load(relaxed);
    diagnostics.copyCount = int(state->diagCopyCount.load(relaxed));
    diagnostics.outPeakPre = state->diagOutPeak.load(relaxed);
    return diagnostics;
}

// ---- Limiter, normaliser, width, crossfeed --------------------------------------------------------

void AudioTapManager::setLimiterEnabled(ProcessID pid, bool enabled) {
    Guard guard(*this);
    auto state = find(pid);
    if (!state) return;
    // The limiter is built on first enable and kept when disabled; the flag alone switches it
    // afterwards.
    if (enabled && !state->limiter.current()) state->limiter.publish(state->makeLimiter());
    state->limiterEnabled.store(enabled, relaxed);
}

bool AudioTapManager::isLimiterEnabled(ProcessID pid) {
    Guard guard(*this);
    if (auto state = find(pid)) return state->limiterEnabled.load(relaxed);
    return false;
}

void AudioTapManager::setNormalizationEnabled(ProcessID pid, bool enabled) {
    Guard guard(*this);
    auto state = find(pid);
    if (!state) return;
    // The normaliser is likewise built on first enable and kept; disabling also asks it to reset.
    if (enabled && !state->normalizer.current()) state->normalizer.publish(state->makeNormalizer());
    state->normalizationEnabled.store(enabled, relaxed);
    // The stage's reset is carried out by its own next cycle, so it never races the callback.
    if (!enabled && state->normalizer.current()) state->normalizer.current()->reset();
}

bool AudioTapManager::isNormalizationEnabled(ProcessID pid) {
    Guard guard(*this);
    if (auto state = find(pid)) return state->normalizationEnabled.load(relaxed);
    return false;
}

std::optional<float> AudioTapManager::getNormalizationGain(ProcessID pid) {
    Guard guard(*this);
    auto state = find(pid);
    if (!state || !state->normalizer.current()) return std::nullopt;
    return state->normalizer.current()->currentGainDB();
}

void AudioTapManager::setStereoWidth(ProcessID pid, float width) {
    Guard guard(*this);
    // Width is clamped to 0…2.5.
    if (auto state = find(pid)) state->stereoWidth.store(std::clamp(width, 0.0f, 2.5f), relaxed);
}

std::optional<float> AudioTapManager::getStereoWidth(ProcessID pid) {
    Guard guard(*this);
    if (auto state = find(pid)) return state->stereoWidth.load(relaxed);
    return std::nullopt;
}

void AudioTapManager::setCrossfeed(ProcessID pid, float amount) {
    Guard guard(*this);
    auto state = find(pid);
    if (!state) return;
    const float clamped = std::clamp(amount, 0.0f, 1.0f);
    // The stage is configured before it is published, so no cycle sees its default amount.
    if (clamped > kCrossfeedCreateAmount && !state->crossfeed.current()) {
        auto crossfeed = state->makeCrossfeed();
        crossfeed->setAmount(clamped);
        state->crossfeed.publish(std::move(crossfeed));
        return;
    }
    // Any clamped amount, including 0, reaches an existing stage; none is created below the
    // threshold.
    if (auto* crossfeed = state->crossfeed.current()) crossfeed->setAmount(clamped);
}

float AudioTapManager::getCrossfeed(ProcessID pid) {
    Guard guard(*this);
    auto state = find(pid);
    // 0 when no crossfeed stage exists.
    if (!state || !state->crossfeed.current()) return 0.0f;
    return state->crossfeed.current()->amount();
}

// ---- Observers ------------------------------------------------------------------------------------

std::optional<platform::AudioObjectID> AudioTapManager::mixDeviceID(ProcessID pid) {
    Guard guard(*this);
    if (auto state = find(pid)) return state->mixDeviceID;
    return std::nullopt;
}

std::optional<std::pair<double, int>> AudioTapManager::streamFormat(ProcessID pid) {
    Guard guard(*this);
    auto state = find(pid);
    if (!state) return std::nullopt;
    // The format is queried afresh on every call, not taken from the record, and an unusable one
    // gives nothing.
    auto format = audioSystem_.tapFormat(state->tapID);
    if (!format.ok() || !isUsableTapFormat(format.value)) return std::nullopt;
    return std::make_pair(format.value.mSampleRate, int(format.value.mChannelsPerFrame));
}

// ---- First-cycle reports --------------------------------------------------------------------------

void AudioTapManager::reportFirstCycles() {
    // Called by the timer with the guard held.
    for (auto& [pid, state] : activeTaps) reportFirstCycle(*state);
}

void AudioTapManager::reportFirstCycle(TapState& state) {
    state.collectRetired();
    // Nothing happens unless a report is awaited and the callback has flagged it. The exchange
    // consumes the flag, so a report is logged only once.
    if (!state.firstCycleAwaited || !state.firstCycleReady.exchange(false, std::memory_order_acquire)) return;
    state.firstCycleAwaited = false;
    const auto& report = state.firstCycle;
    log_.debug("Audio buffers: in=%ldsamp/%ldch out=%ldsamp/%ldch bufs=%ldin/%ldout", long(report.inSamples.load(relaxed)),
               long(report.inChannels.load(relaxed)), long(report.outSamples.load(relaxed)),
               long(report.outChannels.load(relaxed)), long(report.inBuffers.load(relaxed)),
               long(report.outBuffers.load(relaxed)));
    // Audio has flowed, so the graph has settled the tap's format.
    if (!state.tapFormatKnown) learnTapFormat(state);
}

void AudioTapManager::startFirstCycleWatch() {
    // Any earlier timer is cancelled, so only one watch runs.
    if (firstCycleTimer_) firstCycleTimer_->cancel();
    std::weak_ptr<Token> weak = token_;
    // The weak token makes a tick after the manager's destructor lock nothing and return.
    firstCycleTimer_ = executor_.main().scheduleRepeating(platform::Seconds(kFirstCycleReportInterval), [weak] {
        auto token = weak.lock();
        if (!token) return;
        AudioTapManager& self = *token->manager;
        Guard guard(self);
        self.reportFirstCycles();
        const bool awaited = std::any_of(self.activeTaps.begin(), self.activeTaps.end(),
                                         [](const auto& entry) { return entry.second->firstCycleAwaited; });
        // The timer cancels itself once no tap awaits its first cycle.
        if (!awaited) self.firstCycleTimer_->cancel();
    });
}

}  // namespace tessaphone::engine
