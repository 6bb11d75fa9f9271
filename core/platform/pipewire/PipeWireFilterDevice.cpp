// The filter device in the graph: its filter, its ports and links, and its render procedures.

#include "platform/pipewire/PipeWireFilterDevice.h"

namespace tessaphone::platform {

// onHandoverDue_ is declared before handover_, so it is built first. The handover's callback calls
// it later with the current tapId_, which is 0 after releaseTap. The rest's mayRest gives true
// only while a tap is read, the hand-back is done and the cycle reads no bridge.
PipeWireFilterDevice::PipeWireFilterDevice(PipeWireConnection& connection, const GraphRecords& graph,
                                           const AggregateDeviceDescription& description, AudioObjectID tapId,
                                           std::function<void(AudioObjectID tap)> onHandoverDue)
    : connection_(connection),
      graph_(graph),
      description_(description),
      tapId_(tapId),
      onHandoverDue_(std::move(onHandoverDue)),
      handover_(connection, graph, [this] { onHandoverDue_(tapId_); }),
      rest_(
          connection,
          [this](bool awake) {
              // Resting unlinks the filter so the server stops running it; waking relinks it. A
              // failed relink is only logged, and the links that were made stay in links_.
              if (!awake) return unlink();
              if (!link()) pipewireLog().error("Audio device %u: could not link it again", id_);
          },
          [this] { return tapId_ != 0 && handover_.handBackDone() && handover_.cycle().reads() == BridgeRead::no; }),
      silence_(kAudioMaxFramesPerCallback, 0.0f),
      outBuffer_(2 * kAudioMaxFramesPerCallback, 0.0f),
      mixBuffer_(2 * kAudioMaxFramesPerCallback, 0.0f) {
    // These events are attached only in start, once pw_filter_new has made the filter. process
    // runs on the data thread because start connects with PW_FILTER_FLAG_RT_PROCESS.
    filterEvents_.version = PW_VERSION_FILTER_EVENTS;
    filterEvents_.process = &PipeWireFilterDevice::onProcess;
    filterEvents_.state_changed = [](void* data, pw_filter_state, pw_filter_state state, const char* error) {
        auto* self = static_cast<PipeWireFilterDevice*>(data);
        if (state == PW_FILTER_STATE_ERROR)
            pipewireLog().error("Audio device %u failed: %s", self->id_, error ? error : "");
        // Wakes the connection on every state change, not only on errors, so whatever waits on it
        // sees the new state.
        self->connection_.wake();
    };
}

// With tapId_ at 0, mayRest gives false from now on, so the device no longer rests.
void PipeWireFilterDevice::releaseTap() {
    tapId_ = 0;
    handover_.forgetHandBack();
}

// SPA_ID_INVALID before start and after drop, and also until the server has given the filter a
// node.
std::uint32_t PipeWireFilterDevice::nodeId() const { return filter_ ? pw_filter_get_node_id(filter_) : SPA_ID_INVALID; }

// 0 while the graph holds no record for the node, including before start.
std::uint64_t PipeWireFilterDevice::nodeSerial() const {
    const NodeRec* n = graph_.node(nodeId());
    return n ? n->serial : 0;
}

// The steps are in order: make the filter with eight mono ports, connect it, wait for its node and
// ports, then for the tap's monitor and the output's ports, link, and round-trip. It returns
// nullptr on success. On failure filter_ may already exist, and drop destroys it.
const char* PipeWireFilterDevice::start(std::optional<std::uint32_t> tap, const NodeRec& output, double rate) {
    outputDevice_ = AudioObjectID(output.serial);
    outputName_ = output.name();
    handover_.cycle().setRate(rate);
    const AggregateDeviceDescription& d = description_;
    // An empty name falls back to the uid for both the node description and the filter name.
    std::string displayName = d.name.empty() ? d.uid : d.name;
    pw_properties* props =
        pw_properties_new(PW_KEY_NODE_NAME, d.uid.c_str(), PW_KEY_NODE_DESCRIPTION, displayName.c_str(), PW_KEY_MEDIA_TYPE,
                          "Audio", PW_KEY_MEDIA_CATEGORY, "Filter", PW_KEY_MEDIA_ROLE, "DSP", nullptr);
    filter_ = pw_filter_new(connection_.core(), displayName.c_str(), props);
    if (!filter_) return "could not create its filter";
    pw_filter_add_listener(filter_, &filterHook_, &filterEvents_, this);
    // Both arrays are indexed by the Port enum, so their order must match it.
    const char* names[portCount] = {"input_FL",  "input_FR",  "output_FL", "output_FR",
                                    "bridge_FL", "bridge_FR", "probe_FL",  "probe_FR"};
    const char* channels[portCount] = {"FL", "FR", "FL", "FR", "FL", "FR", "FL", "FR"};
    for (std::size_t p = 0; p < portCount; ++p) {
        pw_properties* portProps = pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME,
                                                     names[p], PW_KEY_AUDIO_CHANNEL, channels[p], nullptr);
        // Only the out pair is an output; the input, bridge and probe pairs are all inputs. That
        // gives the six inputs and two outputs the wait below expects.
        bool isOutput = p == outFL || p == outFR;
        ports_[p] = pw_filter_add_port(filter_, isOutput ? PW_DIRECTION_OUTPUT : PW_DIRECTION_INPUT,
                                       PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0, portProps, nullptr, 0);
    }
    if (pw_filter_connect(filter_, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0) < 0) return "could not connect";
    // A new filter starts linked, so it is not resting.
    rest_.restarted();

    double timeout = connection_.options().timeoutSeconds;
    std::uint32_t filterNode = SPA_ID_INVALID;
    // Node ids arrive before the graph holds the node's record and ports. The wait therefore also
    // needs a nonzero serial and the full count of ports.
    bool ready = connection_.waitFor(
        [&] {
            filterNode = pw_filter_get_node_id(filter_);
            if (filterNode == SPA_ID_INVALID) return false;
            const NodeRec* n = graph_.node(filterNode);
            if (!n || n->serial == 0) return false;
            return graph_.portsOf(filterNode, false, false).size() == 6 &&
                   graph_.portsOf(filterNode, true, false).size() == 2;
        },
        timeout);
    if (!ready) return "its ports did not appear";
    // SPA_ID_INVALID when there is no tap, and link then makes no monitor links.
    tapNode_ = tap.value_or(SPA_ID_INVALID);
    if (tap && !connection_.waitFor([&] { return !graph_.portsOf(tapNode_, true, true).empty(); }, timeout)) {
        return "the tap's monitor did not appear";
    }
    outNode_ = output.id;
    if (!connection_.waitFor([&] { return !graph_.portsOf(outNode_, false, false).empty(); }, timeout)) {
        return "the output's ports did not appear";
    }
    if (!link()) return "could not link";
    // The round trip lets the server handle the new links before start reports success.
    if (!connection_.roundTrip(timeout)) return "the server did not answer";
    return nullptr;
}

bool PipeWireFilterDevice::link() {
    const std::uint32_t filterNode = nodeId();
    // The ports are picked by name, because the bridge and probe ports are inputs too; only
    // input_FL and input_FR take the monitor.
    auto filterIn = graph_.namedPorts(filterNode, "input_");
    auto filterOut = graph_.portsOf(filterNode, true, false);
    auto monitor = graph_.portsOf(tapNode_, true, true);
    auto outputIn = graph_.portsOf(outNode_, false, false);
    // Channel c picks port c of each list, so 0 is left and 1 is right. A channel whose ports are
    // missing is skipped and not counted as a failure.
    for (int c = 0; c < 2; ++c) {
        if (tapNode_ != SPA_ID_INVALID) {
            const PortRec* from = GraphRecords::pickPort(monitor, c);
            const PortRec* to = GraphRecords::pickPort(filterIn, c);
            if (from && to) links_.push_back(connection_.link(tapNode_, from->id, filterNode, to->id));
        }
        const PortRec* from = GraphRecords::pickPort(filterOut, c);
        const PortRec* to = GraphRecords::pickPort(outputIn, c);
        if (from && to) links_.push_back(connection_.link(filterNode, from->id, outNode_, to->id));
    }
    // Only a link that connection_.link could not make, a nullptr, gives false. Those nullptr
    // entries stay in links_ until unlink.
    return std::find(links_.begin(), links_.end(), nullptr) == links_.end();
}

void PipeWireFilterDevice::unlink() {
    for (pw_proxy* link : links_) {
        if (link) pw_proxy_destroy(link);
    }
    links_.clear();
}

// Unlinking comes first, then the handover's bridge and hand-back state go. Calling drop again
// does nothing more, because filter_ is then null.
void PipeWireFilterDevice::drop() {
    unlink();
    handover_.dropBridge();
    handover_.forgetHandBack();
    if (filter_) {
        // The server answers the links' removal with new peers for the filter, each with a
        // descriptor that the filter closes when it lets go of the peer; a filter destroyed before
        // those answers arrive never sees them, and their descriptors stay open for good.
        connection_.roundTrip(connection_.options().timeoutSeconds);
        // Removing the listener before the filter is destroyed means no state change can reach
        // this device afterwards.
        spa_hook_remove(&filterHook_);
        pw_filter_destroy(filter_);
        filter_ = nullptr;
    }
}

// Clearing running on the data thread means the callback cannot run a procedure after this point.
// The slots keep their procedures, so startProc can still find them.
void PipeWireFilterDevice::close() {
    connection_.onDataThread([&] {
        for (ProcSlot& s : slots_) s.running = false;
    });
    drop();
}

// ---- render procedures ---------------------------------------------------------------------------

bool PipeWireFilterDevice::plays() const {
    return std::any_of(slots_.begin(), slots_.end(), [](const ProcSlot& s) { return s.proc && s.running; });
}

// The procedure goes into the first free slot and is not running. The id is not checked for
// repeats; changeProc would then act on every slot with that id.
bool PipeWireFilterDevice::addProc(AudioDeviceIOProcID id, AudioDeviceIOProc proc, void* clientData) {
    bool placed = false;
    connection_.onDataThread([&] {
        for (ProcSlot& s : slots_) {
            if (s.proc) continue;
            s = ProcSlot{id, proc, clientData, false};
            placed = true;
            return;
        }
    });
    return placed;
}

template <typename Change>
bool PipeWireFilterDevice::changeProc(AudioDeviceIOProcID id, Change change) {
    bool found = false;
    connection_.onDataThread([&] {
        for (ProcSlot& s : slots_) {
            if (s.proc && s.id == id) {
                change(s);
                found = true;
            }
        }
    });
    return found;
}

bool PipeWireFilterDevice::startProc(AudioDeviceIOProcID id) {
    return changeProc(id, [&](ProcSlot& s) {
        // plays() is checked before this slot runs, so the clock resets only when no procedure was
        // playing. For example, when A starts alone, sampleTime_ becomes 0. When B starts while A
        // plays, A's running clock is kept.
        if (!plays()) sampleTime_ = 0;
        s.running = true;
    });
}

bool PipeWireFilterDevice::stopProc(AudioDeviceIOProcID id) {
    return changeProc(id, [](ProcSlot& s) { s.running = false; });
}

bool PipeWireFilterDevice::removeProc(AudioDeviceIOProcID id) {
    // An empty slot has a null proc, so addProc can use it again.
    return changeProc(id, [](ProcSlot& s) { s = ProcSlot{}; });
}

}  // namespace tessaphone::platform
