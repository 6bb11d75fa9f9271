/*
 * Reports possible playback starts by keeping one listener on the system's process list and one
 * output-state listener for each listed process. The constructor installs the list listener, then
 * runs followProcessList once so that processes already listed raise no notice. Each later list
 * change calls followProcessList. It drops the listeners of processes that left the list, adds
 * listeners for new ones, and says whether any process was new. A per-process listener calls
 * notice_ only when that process reads as running output. The destructor removes every listener
 * with the same address, queue and block reference it was registered with.
 */
#include "engine/PlaybackStartWatch.h"

#include <algorithm>

namespace tessaphone::engine {

using platform::AudioObjectID;
using platform::AudioObjectPropertyAddress;
using platform::AudioObjectPropertyListenerBlock;

namespace {

// One address serves both registering and removing, so each removal names exactly the property
// that was watched.
constexpr AudioObjectPropertyAddress kRunningOutputAddress{platform::kAudioProcessPropertyIsRunningOutput,
                                                           platform::kAudioObjectPropertyScopeGlobal,
                                                           platform::kAudioObjectPropertyElementMain};

}  // namespace

PlaybackStartWatch::PlaybackStartWatch(platform::AudioSystem& audioSystem, platform::Queue& queue,
                                       std::function<void()> notice)
    : audioSystem_(audioSystem), queue_(queue), notice_(std::move(notice)) {
    // The block is held in a member so that the destructor can pass the very same reference to
    // removal.
    processListBlock_ = std::make_shared<const AudioObjectPropertyListenerBlock>(
        [this](AudioObjectID, std::uint32_t, const AudioObjectPropertyAddress*) {
            // A list change notifies only when a process new to the map appeared; a change made
            // only of departures stays silent.
            if (followProcessList()) notice_();
        });
    audioSystem_.addPropertyListenerBlock(platform::kAudioObjectSystemObject, platform::kProcessListAddress, queue_,
                                          processListBlock_);
    // What is listed already is no news.
    followProcessList();
}

PlaybackStartWatch::~PlaybackStartWatch() {
    audioSystem_.removePropertyListenerBlock(platform::kAudioObjectSystemObject, platform::kProcessListAddress, queue_,
                                             processListBlock_);
    // Each remaining per-process listener is removed; the map itself goes away with the object.
    for (const auto& [process, block] : outputBlocks_) forgetOutput(process, block);
}

bool PlaybackStartWatch::followProcessList() {
    auto listed = audioSystem_.processObjects();
    // When the list cannot be read, the watched set stays as it is and nothing counts as new; the
    // next list change tries again.
    if (!listed.ok()) return false;
    const std::vector<AudioObjectID>& processes = listed.value;
    // Gone processes first: ids are never reused, and nothing may grow with every process that
    // ever played.
    for (auto entry = outputBlocks_.begin(); entry != outputBlocks_.end();) {
        // A linear search over the list for each watched process; the entry is kept while its
        // process is still listed.
        if (std::find(processes.begin(), processes.end(), entry->first) != processes.end()) {
            ++entry;
            continue;
        }
        forgetOutput(entry->first, entry->second);
        // erase returns the next entry, so this path must not advance the iterator itself.
        entry = outputBlocks_.erase(entry);
    }
    bool anyNew = false;
    for (AudioObjectID process : processes) {
        // Processes already in the map are skipped, so only ids not seen before set anyNew.
        if (outputBlocks_.count(process)) continue;
        watchOutput(process);
        anyNew = true;
    }
    return anyNew;
}

void PlaybackStartWatch::watchOutput(AudioObjectID process) {
    auto block = std::make_shared<const AudioObjectPropertyListenerBlock>(
        [this](AudioObjectID object, std::uint32_t, const AudioObjectPropertyAddress*) {
            auto running = audioSystem_.processIsRunningOutput(object);
            // A failed read, or a change to not running, is ignored; only a read of true notifies.
            if (running.ok() && running.value) notice_();
        });
    // A process that went again before it could be watched is simply not watched.
    audioSystem_.addPropertyListenerBlock(process, kRunningOutputAddress, queue_, block);
    // The entry is recorded whatever the registration's outcome, so the process counts as known
    // and its entry goes once the list no longer shows it.
    outputBlocks_.emplace(process, std::move(block));
}

void PlaybackStartWatch::forgetOutput(AudioObjectID process, const platform::AudioObjectPropertyListenerBlockRef& block) {
    // Uses the same address and queue as watchOutput, with the block stored for this process.
    audioSystem_.removePropertyListenerBlock(process, kRunningOutputAddress, queue_, block);
}

}  // namespace tessaphone::engine
