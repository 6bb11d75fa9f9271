#pragma once

#include "platform/pipewire/PipeWireConnection.h"
#include "platform/pipewire/PipeWireGraphRecords.h"
#include "platform/pipewire/PipeWireHandoverCycle.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace tessaphone::platform {

// The handover of one filter device: the loop thread's side of it.
//
// The session manager moves a stream by removing its link and then making the new one, which
// carries from the first cycle after it is active: a cycle that starts in between would be silent.
// Instead the devices reading a tap take the streams from their own ports while they move (the
// bridge), which carries the same samples as the tap's monitor. Tapping: the streams move once the
// device plays and its bridge carries sound, and the device plays the bridge from the cycle after
// the one that asks for the move, which the session manager carries out within that cycle; once
// the streams play into the tap's sink, the device reads its monitor again. Untapping: the device
// plays the bridge until its probe shows that the streams' new links carry them, then falls
// silent. The bridge's and the probe's links stay until the device goes: removing links from the
// running graph one by one lost the cycle in flight on the output.
class PipeWireHandover {
public:
    // `onDue` runs on the loop thread when the real-time callback says the next step is due.
    PipeWireHandover(PipeWireConnection& connection, const GraphRecords& graph, std::function<void()> onDue);
    ~PipeWireHandover();
    PipeWireHandover(const PipeWireHandover&) = delete;
    PipeWireHandover& operator=(const PipeWireHandover&) = delete;

    HandoverCycle& cycle() { return cycle_; }
    const HandoverCycle& cycle() const { return cycle_; }
    // Called by the real-time callback when a check of the cycle says a step is due.
    void tellLoop();

    // Tapping, first step: the device `filterNode` reads `streams` through the bridge, silent
    // while they still play on their own output. Without streams to read, it is heard at once.
    void prepare(std::uint32_t filterNode, const std::vector<std::uint32_t>& streams);
    // A render procedure starts: when the device reads the bridge, the streams move once it
    // carries sound, and true is returned; else the caller moves them now.
    bool moveOnBridge();
    // Tapping, last step: once each of `moved` that is still there plays into `sink`, the device
    // reads the monitor again.
    void finishTapping(const std::vector<std::uint32_t>& moved, std::uint32_t sink);
    // Whether this tap's handover waits for streams that are all gone (an application that opened
    // its output again at once, as ALSA players do after setting it up): no bridge can carry them
    // any more, and the streams that come instead would wait for the move's fallback.
    bool lostItsStreams() const {
        return bridgeUntilParked_ && !bridgedStreams_.empty() &&
               std::none_of(bridgedStreams_.begin(), bridgedStreams_.end(),
                            [&](std::uint32_t stream) { return graph_.hasNode(stream); });
    }
    // The tap's own handover ends, parked or not.
    void endTapping() { bridgeUntilParked_ = false; }

    // Untapping, first step, for a device that plays: it reads `streams` through the bridge,
    // linking those it does not carry yet, until they are linked to another node than `from`.
    void handBack(std::uint32_t filterNode, const std::vector<std::uint32_t>& streams, std::uint32_t from);
    // Untapping, last step: once the streams handed back are all linked elsewhere (`away`), the
    // device links them into its probe and falls silent in the first cycle the probe carries them.
    // `sink` is the tap's sink when the probe may go into it, else SPA_ID_INVALID.
    template <typename Away>
    void finishHandBack(std::uint32_t filterNode, std::uint32_t sink, Away away) {
        if (handingBack_.empty()) return;
        bool gone = std::all_of(handingBack_.begin(), handingBack_.end(), [&](std::uint32_t stream) {
            return !graph_.hasNode(stream) || away(stream, handingBackFrom_);
        });
        if (!gone) return;
        startProbe(filterNode, sink);
        handingBack_.clear();
    }
    // Whether the device no longer waits for its probe.
    bool handBackDone() const { return handingBack_.empty() && !cycle_.waitsForProbe(); }
    // The tap went: the streams not handed back yet play on through the device until it goes.
    void forgetHandBack() { handingBack_.clear(); }
    // Whether `linkId` is one of this device's probes (ours, not the session manager's).
    bool isProbeLink(std::uint32_t linkId) const;

    // Unlinks the bridge and the probe; the device reads the tap's monitor.
    void dropBridge();

private:
    // Links each channel of `streams` into the input ports of `filterNode` named `prefix` (left,
    // then right); false when the device has no such pair.
    bool linkStreamsInto(std::uint32_t filterNode, const char* prefix, const std::vector<std::uint32_t>& streams,
                         std::vector<pw_proxy*>& links);
    // Links `streams` into the bridge ports, waits until every bridge link is active and then reads
    // the bridge; false when there is nothing to link or the links did not come up.
    bool startBridge(std::uint32_t filterNode, const std::vector<std::uint32_t>& streams);
    void startProbe(std::uint32_t filterNode, std::uint32_t sink);
    // Links the streams being handed back into the tap's sink again; false when none could be.
    bool linkStreamsIntoSink(std::uint32_t sink);

    PipeWireConnection& connection_;
    const GraphRecords& graph_;
    std::function<void()> onDue_;
    spa_source* event_ = nullptr;
    HandoverCycle cycle_;
    std::vector<pw_proxy*> bridgeLinks_;
    std::vector<std::uint32_t> bridgedStreams_;
    // A tap's handover: the device reads the bridge until every stream plays into the tap's sink
    // and the monitor carries them.
    bool bridgeUntilParked_ = false;
    // An untap's handover: the device reads the bridge until each of these streams is linked to
    // another node than `handingBackFrom_` (the tap's sink), then waits for its probe.
    std::vector<std::uint32_t> handingBack_;
    std::uint32_t handingBackFrom_ = SPA_ID_INVALID;
    // The probe must start to carry in the same cycle as the streams' new links, or the sound is
    // played twice in between: so it goes into the tap's sink, a node of the server, as the new
    // links do. Links into the device's own probe ports start later, as this process sets up its
    // side of them too; they serve a tap heard through its bypass, which would play a probe into
    // its sink.
    std::vector<pw_proxy*> probeLinks_;
};

}  // namespace tessaphone::platform
