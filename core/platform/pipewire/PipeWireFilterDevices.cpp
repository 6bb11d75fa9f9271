/*
 * Keeps the aggregate devices keyed by id and runs each step that spans all of them: losing and
 * remaking the connection, the tapping and untapping steps of the handover, and the TapReaders
 * queries about taps, own nodes and probe links. Devices are owned through unique_ptr in an
 * ordered map, so every loop visits them in ascending id order. Each per-tap step picks out the
 * devices whose tapId() equals the tap and leaves the others untouched.
 */
#include "platform/pipewire/PipeWireFilterDevices.h"

namespace tessaphone::platform {

// Returns nullptr when no device has that id; the pointer stays valid until remove erases the
// entry.
PipeWireFilterDevice* PipeWireFilterDevices::find(AudioObjectID id) {
    auto it = devices_.find(id);
    return it == devices_.end() ? nullptr : it->second.get();
}

// A linear scan over every device's description.
bool PipeWireFilterDevices::hasUID(const std::string& uid) const {
    return std::any_of(devices_.begin(), devices_.end(),
                       [&](const auto& entry) { return entry.second->description().uid == uid; });
}

// Ascending id order, the map's own order.
std::vector<AudioObjectID> PipeWireFilterDevices::ids() const {
    std::vector<AudioObjectID> out;
    for (auto& [id, d] : devices_) out.push_back(id);
    return out;
}

// Keyed by the device's current id(), so setId must come before add. A device already stored under
// that id is replaced by the new one.
PipeWireFilterDevice& PipeWireFilterDevices::add(std::unique_ptr<PipeWireFilterDevice> device) {
    auto& slot = devices_[device->id()];
    slot = std::move(device);
    return *slot;
}

// Reads the tap before closing, and returns 0 for an unknown id. close stops the procedures and
// drops the filter before erase destroys the device.
AudioObjectID PipeWireFilterDevices::remove(AudioObjectID id) {
    auto it = devices_.find(id);
    if (it == devices_.end()) return 0;
    AudioObjectID tap = it->second->tapId();
    it->second->close();
    devices_.erase(it);
    return tap;
}

void PipeWireFilterDevices::closeAll() {
    for (auto& [id, d] : devices_) d->close();
}

void PipeWireFilterDevices::dropAll() {
    for (auto& [id, d] : devices_) d->drop();
}

// Each device goes back on the sink named by its outputName, or on the default sink when that one
// is gone. A missing tap gives nullopt, so the device links no monitor. The first failure returns
// false at once, and devices later in the map are left without a filter.
bool PipeWireFilterDevices::restartAll(const PipeWireGraphMirror& mirror, const TapDirectory& taps) {
    for (auto& [id, d] : devices_) {
        const TapRec* tap = taps.findTap(d->tapId());
        const NodeRec* output = mirror.sinkByUID(d->outputName());
        if (!output) output = mirror.sinkByUID(mirror.defaultSinkName());
        if (!output) return false;
        std::optional<std::uint32_t> tapNode = tap ? std::optional(tap->nodeId) : std::nullopt;
        if (const char* failure = d->start(tapNode, *output, mirror.rateOf(*output))) {
            pipewireLog().debug("Audio device %s: %s", d->description().uid.c_str(), failure);
            return false;
        }
    }
    return true;
}

// Skips devices whose tap is gone or whose tap's move is still pending.
void PipeWireFilterDevices::finishTappings(const TapDirectory& taps) {
    for (auto& [id, d] : devices_) {
        const TapRec* tap = taps.findTap(d->tapId());
        if (!tap || tap->movePending) continue;
        d->handover().finishTapping(tap->movedStreams(graph_), tap->nodeId);
    }
}

// The bridge is dropped and hearNow makes the device heard at once, so it plays its tap's monitor
// again. The returned list may name the same tap more than once if several of its devices lost
// their streams.
std::vector<AudioObjectID> PipeWireFilterDevices::endLostHandovers() {
    std::vector<AudioObjectID> out;
    for (auto& [id, d] : devices_) {
        if (!d->handover().lostItsStreams()) continue;
        d->handover().dropBridge();
        d->handover().cycle().hearNow();
        out.push_back(d->tapId());
    }
    return out;
}

// Two passes: every device of the tap ends its tapping, even with no moved streams. Then only the
// devices that play get the bridge. A device whose procedures are all stopped reads nothing, so it
// has no need for a bridge.
void PipeWireFilterDevices::handBack(const TapRec& tap) {
    // The tap's own handover ends here, parked or not: its streams leave the tap's sink, so its
    // monitor would soon carry nothing, while the bridge carries them until their way back does.
    for (auto& [id, d] : devices_) {
        if (d->tapId() == tap.id) d->handover().endTapping();
    }
    std::vector<std::uint32_t> streams = tap.movedStreams(graph_);
    if (streams.empty()) return;
    for (auto& [id, d] : devices_) {
        if (d->tapId() == tap.id && d->plays()) d->handover().handBack(d->nodeId(), streams, tap.nodeId);
    }
}

// The tap's node is passed as the sink only when the tap has no bypass links; otherwise the sink
// is SPA_ID_INVALID. The away test asks whether a stream is linked somewhere other than a given
// node.
void PipeWireFilterDevices::finishHandBacks(const TapDirectory& taps) {
    auto away = [&](std::uint32_t stream, std::uint32_t from) { return linkedAwayFrom(graph_, stream, from, false); };
    for (auto& [id, d] : devices_) {
        const TapRec* tap = taps.findTap(d->tapId());
        std::uint32_t sink = tap && tap->bypassLinks.empty() ? tap->nodeId : SPA_ID_INVALID;
        d->handover().finishHandBack(d->nodeId(), sink, away);
    }
}

// Also true when no device reads the tap.
bool PipeWireFilterDevices::handBacksDone(AudioObjectID tap) const {
    return std::none_of(devices_.begin(), devices_.end(), [&](const auto& entry) {
        return entry.second->tapId() == tap && !entry.second->handover().handBackDone();
    });
}

void PipeWireFilterDevices::releaseTap(AudioObjectID tap) {
    for (auto& [id, d] : devices_) {
        if (d->tapId() == tap) d->releaseTap();
    }
}

// A device whose tap is not found is told a stream is present, so it never rests.
void PipeWireFilterDevices::followStreams(const TapDirectory& taps, const PipeWireGraphMirror& mirror) {
    for (auto& [id, d] : devices_) {
        const TapRec* tap = taps.findTap(d->tapId());
        d->followStreams(!tap || !mirror.streamsOf(tap->pids).empty());
    }
}

bool PipeWireFilterDevices::readsTap(AudioObjectID tap) const {
    return std::any_of(devices_.begin(), devices_.end(), [&](const auto& entry) { return entry.second->tapId() == tap; });
}

// Excludes SPA_ID_INVALID, so devices that have no filter never match.
bool PipeWireFilterDevices::isOwnNode(std::uint32_t nodeId) const {
    return std::any_of(devices_.begin(), devices_.end(), [&](const auto& entry) {
        std::uint32_t own = entry.second->nodeId();
        return own != SPA_ID_INVALID && own == nodeId;
    });
}

bool PipeWireFilterDevices::isProbeLink(std::uint32_t linkId) const {
    return std::any_of(devices_.begin(), devices_.end(),
                       [&](const auto& entry) { return entry.second->handover().isProbeLink(linkId); });
}

void PipeWireFilterDevices::hearNow(AudioObjectID tap) {
    for (auto& [id, d] : devices_) {
        if (d->tapId() == tap) d->handover().cycle().hearNow();
    }
}

}  // namespace tessaphone::platform
