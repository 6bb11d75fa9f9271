/*
 * Carries out a filter device's handover on the loop thread. It links streams into the device's
 * bridge or probe ports through the connection, or back into the tap's sink, and reads the graph
 * records to see when links are active or streams have moved. It records each step in the
 * HandoverCycle that the real-time callback checks every cycle. The callback answers through
 * tellLoop, which signals a loop event that runs onDue on the loop thread. Tapping runs prepare,
 * moveOnBridge and then finishTapping; untapping runs handBack and then finishHandBack; dropBridge
 * undoes both.
 */
#include "platform/pipewire/PipeWireHandover.h"

namespace tessaphone::platform {

// How long linking a bridge may take before the move goes on without it.
constexpr double kBridgeSeconds = 0.5;

PipeWireHandover::PipeWireHandover(PipeWireConnection& connection, const GraphRecords& graph, std::function<void()> onDue)
    : connection_(connection), graph_(graph), onDue_(std::move(onDue)) {
    auto due = [](void* data, std::uint64_t) { static_cast<PipeWireHandover*>(data)->onDue_(); };
    // When the event cannot be added, prepare does nothing and tellLoop has no effect.
    event_ = pw_loop_add_event(connection_.loop(), due, this);
}

PipeWireHandover::~PipeWireHandover() {
    if (event_) pw_loop_destroy_source(connection_.loop(), event_);
}

void PipeWireHandover::tellLoop() {
    if (event_) pw_loop_signal_event(connection_.loop(), event_);
}

bool PipeWireHandover::linkStreamsInto(std::uint32_t filterNode, const char* prefix,
                                       const std::vector<std::uint32_t>& streams, std::vector<pw_proxy*>& links) {
    if (filterNode == SPA_ID_INVALID) return false;
    auto inputs = graph_.namedPorts(filterNode, prefix);
    // The device must have exactly two input ports with this prefix, one per channel.
    if (inputs.size() != 2) return false;
    for (std::uint32_t stream : streams) {
        auto outputs = graph_.portsOf(stream, true, false);
        // Each stream gets up to two links. A mono stream's single output port feeds both inputs
        // through pickPort. Links that fail are skipped, yet the result stays true; startBridge
        // then sees no links and gives up.
        for (int c = 0; c < 2; ++c) {
            const PortRec* from = GraphRecords::pickPort(outputs, c);
            if (!from) continue;
            if (pw_proxy* l = connection_.link(stream, from->id, filterNode, inputs[std::size_t(c)].id)) {
                links.push_back(l);
            }
        }
    }
    return true;
}

bool PipeWireHandover::startBridge(std::uint32_t filterNode, const std::vector<std::uint32_t>& streams) {
    if (!linkStreamsInto(filterNode, "bridge_", streams, bridgeLinks_)) return false;
    bridgedStreams_.insert(bridgedStreams_.end(), streams.begin(), streams.end());
    auto active = [&](pw_proxy* l) { return graph_.linkActive(pw_proxy_get_bound_id(l)); };
    // At least one link is required, and every bridge link must turn active within kBridgeSeconds.
    // This includes links kept from earlier calls.
    bool carrying =
        !bridgeLinks_.empty() &&
        connection_.waitFor([&] { return std::all_of(bridgeLinks_.begin(), bridgeLinks_.end(), active); }, kBridgeSeconds);
    if (!carrying) {
        // dropBridge destroys every bridge and probe link, including older ones, and clears
        // bridgedStreams_ as well.
        dropBridge();
        return false;
    }
    cycle_.readBridge();
    return true;
}

void PipeWireHandover::dropBridge() {
    cycle_.readMonitor();
    bridgeUntilParked_ = false;
    for (pw_proxy* l : bridgeLinks_) pw_proxy_destroy(l);
    for (pw_proxy* l : probeLinks_) pw_proxy_destroy(l);
    bridgeLinks_.clear();
    probeLinks_.clear();
    bridgedStreams_.clear();
}

void PipeWireHandover::prepare(std::uint32_t filterNode, const std::vector<std::uint32_t>& streams) {
    if (!event_) return;
    // The device is silenced first. If the bridge fails, hearNow makes it heard at once and
    // cancels any pending move.
    cycle_.holdSilent();
    if (startBridge(filterNode, streams)) {
        bridgeUntilParked_ = true;
    } else {
        cycle_.hearNow();
    }
}

bool PipeWireHandover::moveOnBridge() {
    if (!bridgeUntilParked_) return false;
    cycle_.moveWhenBridgeCarries();
    return true;
}

void PipeWireHandover::finishTapping(const std::vector<std::uint32_t>& moved, std::uint32_t sink) {
    if (!bridgeUntilParked_) return;
    // Streams that left the graph count as parked, so an empty `moved` parks at once.
    bool parked = std::all_of(moved.begin(), moved.end(), [&](std::uint32_t stream) {
        return !graph_.hasNode(stream) || graph_.playsInto(stream, sink);
    });
    if (!parked) return;
    // The monitor also carries the process's streams that start later.
    cycle_.parkedAt(monotonicNanoseconds());
    bridgeUntilParked_ = false;
}

void PipeWireHandover::handBack(std::uint32_t filterNode, const std::vector<std::uint32_t>& streams, std::uint32_t from) {
    std::vector<std::uint32_t> missing;
    std::copy_if(streams.begin(), streams.end(), std::back_inserter(missing), [&](std::uint32_t stream) {
        return std::find(bridgedStreams_.begin(), bridgedStreams_.end(), stream) == bridgedStreams_.end();
    });
    // Only streams the bridge does not carry yet are linked. When the bridge fails, handingBack_
    // stays empty and finishHandBack does nothing.
    if (!missing.empty() && !startBridge(filterNode, missing)) return;
    cycle_.readBridge();
    handingBack_ = streams;
    handingBackFrom_ = from;
}

void PipeWireHandover::startProbe(std::uint32_t filterNode, std::uint32_t sink) {
    // Without a probe the device falls silent once kProbeSeconds have passed.
    bool intoSink = sink != SPA_ID_INVALID && linkStreamsIntoSink(sink);
    // The fallback's result goes unchecked. If no probe port link carries sound, the cycle gives
    // up after kProbeSeconds.
    if (!intoSink) linkStreamsInto(filterNode, "probe_", handingBack_, probeLinks_);
    cycle_.waitForProbe(intoSink, monotonicNanoseconds());
}

bool PipeWireHandover::linkStreamsIntoSink(std::uint32_t sink) {
    auto inputs = graph_.portsOf(sink, false, false);
    if (inputs.empty()) return false;
    bool any = false;
    for (std::uint32_t stream : handingBack_) {
        auto outputs = graph_.portsOf(stream, true, false);
        for (int c = 0; c < 2; ++c) {
            const PortRec* from = GraphRecords::pickPort(outputs, c);
            const PortRec* to = GraphRecords::pickPort(inputs, c);
            if (!from || !to) continue;
            // Another device reading the same tap may have made this probe already; the sink's
            // monitor carries it to every device.
            if (!graph_.linkExists(from->id, sink)) {
                pw_proxy* l = connection_.link(stream, from->id, sink, to->id);
                if (!l) continue;
                probeLinks_.push_back(l);
            }
            // A probe link that already exists counts toward success as well. A link the
            // connection fails to make does not count.
            any = true;
        }
    }
    return any;
}

bool PipeWireHandover::isProbeLink(std::uint32_t linkId) const {
    return std::any_of(probeLinks_.begin(), probeLinks_.end(),
                       [&](pw_proxy* l) { return pw_proxy_get_bound_id(l) == linkId; });
}

}  // namespace tessaphone::platform
