// Routing: the taps' sinks, moving streams to them and back through target.object, and the bypass.

#include "platform/pipewire/PipeWireRouting.h"

namespace tessaphone::platform {

namespace {

// The value is either a node serial or a sink name; userTarget accepts both forms.
constexpr const char* kTargetKey = "target.object";
// Beside a stream we moved: the target.object it had before, so that a run that ended without
// moving it back (a crash or SIGKILL) does not lose the user's routing.
constexpr const char* kPreviousTargetKey = "tessaphone.previous.target.object";
// How long a muted tap waits for a device to play its streams before moving them regardless.
constexpr std::int64_t kMoveFallbackNanoseconds = 1000 * 1000 * 1000;

}  // namespace

// Lists the moved streams whose nodes still exist, in the ascending id order of the moved map.
std::vector<std::uint32_t> TapRec::movedStreams(const GraphRecords& graph) const {
    std::vector<std::uint32_t> out;
    for (const auto& [nodeId, previous] : moved) {
        if (graph.hasNode(nodeId)) out.push_back(nodeId);
    }
    return out;
}

PipeWireRouting::PipeWireRouting(PipeWireConnection& connection, PipeWireGraphMirror& mirror, TapReaders& readers)
    : connection_(connection), mirror_(mirror), readers_(readers) {}

TapRec* PipeWireRouting::tap(AudioObjectID id) {
    auto it = taps_.find(id);
    return it == taps_.end() ? nullptr : it->second.get();
}

const TapRec* PipeWireRouting::findTap(AudioObjectID id) const {
    auto it = taps_.find(id);
    return it == taps_.end() ? nullptr : it->second.get();
}

TapRec* PipeWireRouting::tapByUUID(const std::string& uuid) {
    for (auto& [id, t] : taps_) {
        if (t->uuid == uuid) return t.get();
    }
    return nullptr;
}

// pids must not be empty, since the first id names the sink. A taken name gets a suffix, giving
// prefix+"1234", then prefix+"1234_2", prefix+"1234_3". Returns 0 when the sink does not appear.
// Muted taps hold their streams back until the fallback timer or moveNow; other taps start the
// bypass and move streams at once.
AudioObjectID PipeWireRouting::createTap(const TapDescription& description, const std::set<ProcessID>& pids) {
    // Our sinks are always named with the prefix and the first process id, whatever the caller
    // named the tap: that is how a later run recognises keys we left behind.
    std::string sinkName = std::string(kTapPrefix) + std::to_string(*pids.begin());
    for (int n = 2; mirror_.nodeByName(sinkName); ++n) {
        sinkName = std::string(kTapPrefix) + std::to_string(*pids.begin()) + "_" + std::to_string(n);
    }
    auto tap = std::make_unique<TapRec>();
    TapRec& t = *tap;
    t.routing = this;
    t.sinkName = sinkName;
    t.description = description.name.empty() ? sinkName : description.name;
    t.isMono = description.isMono;
    t.pids = pids;
    t.uuid = description.uuid.empty() ? TapDescription::makeUUID() : description.uuid;
    if (!createTapSink(t)) return 0;
    // createTapSink returns true only once the node has appeared with a serial above 0, so the tap
    // id is derived from that serial.
    t.id = mirror_.allocateId(mirror_.graph().node(t.nodeId)->serial);
    t.muteBehavior = description.muteBehavior;
    taps_[t.id] = std::move(tap);
    if (t.muteBehavior == TapMuteBehavior::muted) {
        startMoveFallback(t);
    } else {
        startBypass(t);
        moveStreamsToTaps();
    }
    pipewireLog().info("Tap %u: sink %s for %zu process(es)", t.id, sinkName.c_str(), pids.size());
    return t.id;
}

void PipeWireRouting::removeTap(AudioObjectID id) {
    auto it = taps_.find(id);
    if (it == taps_.end()) return;
    // Removes the sink and the timer but does not write stream targets back; destroyAll does that
    // through restoreTap.
    dropTapSink(*it->second);
    forgetTimer(*it->second);
    taps_.erase(it);
}

void PipeWireRouting::destroyAll() {
    for (auto& [id, t] : taps_) {
        // Targets are restored before the sink is dropped: restoreTap waits for streams to leave
        // tap.nodeId only while that id is valid, and dropTapSink invalidates it.
        restoreTap(*t);
        dropTapSink(*t);
        forgetTimer(*t);
    }
    taps_.clear();
}

// ---- moving streams ------------------------------------------------------------------------------

void PipeWireRouting::setTarget(std::uint32_t subject, const char* type, const char* value) {
    mirror_.setMetadata(subject, kTargetKey, type, value);
}

void PipeWireRouting::moveStreamsToTaps() {
    // Until the session manager has made the "default" metadata (it may start after the server
    // and after the streams, as on a restart) no stream can be moved; its entries, when they come,
    // call this again.
    if (!mirror_.hasMetadata()) return;
    for (auto& [tapId, tap] : taps_) {
        // Skips taps that are restored, still waiting on their fallback timer, or without a bound
        // sink node.
        if (tap->restored || tap->movePending || tap->nodeId == SPA_ID_INVALID) continue;
        for (std::uint32_t nodeId : mirror_.streamsOf(tap->pids)) {
            // Streams already moved are skipped, so repeated calls only move new streams.
            if (tap->moved.count(nodeId)) continue;
            MovedStream moved;
            auto entry = mirror_.metadataEntry(nodeId, kTargetKey);
            // A target that already points at a tap sink is not saved as previous, so restoring
            // never routes a stream back into a tap sink.
            if (entry && !startsWith(entry->second, kTapPrefix)) {
                moved.previous = entry;
                mirror_.setMetadata(nodeId, kPreviousTargetKey, entry->first.c_str(), entry->second.c_str());
            }
            tap->moved[nodeId] = moved;
            setTarget(nodeId, "Spa:String", tap->sinkName.c_str());
        }
    }
}

void PipeWireRouting::startMoveFallback(TapRec& t) {
    t.movePending = true;
    t.moveTimer = pw_loop_add_timer(connection_.loop(), &PipeWireRouting::onMoveFallback, &t);
    // 1,000,000,000 ns splits into {1 s, 0 ns}. The timer is relative and fires once, since no
    // interval is given.
    timespec due{kMoveFallbackNanoseconds / 1000000000, kMoveFallbackNanoseconds % 1000000000};
    if (t.moveTimer) {
        pw_loop_update_timer(connection_.loop(), t.moveTimer, &due, nullptr, false);
    } else {
        // Without a timer the streams move at once instead of never.
        moveNow(t);
    }
}

void PipeWireRouting::moveNow(AudioObjectID tapId) {
    if (TapRec* t = tap(tapId)) moveNow(*t);
}

void PipeWireRouting::moveNow(TapRec& t) {
    // movePending makes the timer and an explicit moveNow take effect only once between them.
    if (!t.movePending) return;
    t.movePending = false;
    moveStreamsToTaps();
}

void PipeWireRouting::onMoveFallback(void* data, std::uint64_t) {
    auto* t = static_cast<TapRec*>(data);
    if (!t->movePending) return;
    // No device played the streams in time (or they were silent all along): they move now, and a
    // device waiting to play them is heard at once.
    t->routing->readers_.hearNow(t->id);
    t->routing->moveNow(*t);
}

void PipeWireRouting::forgetTimer(TapRec& t) {
    if (t.moveTimer) pw_loop_destroy_source(connection_.loop(), t.moveTimer);
    t.moveTimer = nullptr;
}

// Writes back each live stream's previous target and removes its marker key, or clears the target
// when there was none. The tap is then marked restored, so moveStreamsToTaps and updateBypass
// leave it alone. Finally it waits up to 1 s until every restored stream is gone or linked away
// from the tap's sink.
void PipeWireRouting::restoreTap(TapRec& tap) {
    std::vector<std::uint32_t> restored;
    for (auto& [nodeId, moved] : tap.moved) {
        if (!mirror_.graph().hasNode(nodeId)) continue;
        if (moved.previous) {
            setTarget(nodeId, moved.previous->first.c_str(), moved.previous->second.c_str());
            mirror_.setMetadata(nodeId, kPreviousTargetKey, nullptr, nullptr);
        } else {
            setTarget(nodeId, nullptr, nullptr);
        }
        restored.push_back(nodeId);
    }
    tap.moved.clear();
    tap.restored = true;
    if (restored.empty() || tap.nodeId == SPA_ID_INVALID) return;
    const GraphRecords& graph = mirror_.graph();
    connection_.waitFor(
        [&] {
            return std::all_of(restored.begin(), restored.end(), [&](std::uint32_t nodeId) {
                return !graph.hasNode(nodeId) || readers_.linkedAwayFrom(graph, nodeId, tap.nodeId, true);
            });
        },
        1.0);
}

bool PipeWireRouting::restoreAll() {
    bool any = false;
    for (auto& [id, t] : taps_) {
        // Tested before restoreTap clears moved, so the result says whether any stream was moved
        // back.
        any = any || !t->moved.empty();
        restoreTap(*t);
    }
    return any;
}

// Finds streams whose target names a tap sink with no live node behind it, then restores each
// one's saved previous target with its marker removed, or clears the target. A target naming a
// live sink is kept.
void PipeWireRouting::clearStaleTargets() {
    std::vector<std::uint32_t> stale;
    for (std::uint32_t subject : mirror_.subjectsWith(kTargetKey, kTapPrefix)) {
        auto target = mirror_.metadataEntry(subject, kTargetKey);
        if (mirror_.nodeByName(target->second)) continue;  // a live sink of another running mixer
        stale.push_back(subject);
    }
    for (std::uint32_t subject : stale) {
        if (auto previous = mirror_.metadataEntry(subject, kPreviousTargetKey)) {
            pipewireLog().info("Restoring the stream target of node %u", subject);
            auto [type, value] = *previous;
            setTarget(subject, type.c_str(), value.c_str());
            mirror_.setMetadata(subject, kPreviousTargetKey, nullptr, nullptr);
        } else {
            pipewireLog().info("Clearing stale stream target of node %u", subject);
            setTarget(subject, nullptr, nullptr);
        }
    }
}

// A previous target saved by any tap takes precedence; the last matching tap wins. Otherwise the
// current target is used unless it names a tap sink. A positive number is treated as a serial, so
// "57" resolves through sinkBySerial(57); anything else resolves as a sink UID.
const NodeRec* PipeWireRouting::userTarget(std::uint32_t nodeId) {
    std::optional<MetadataValue> target;
    for (auto& [tapId, tap] : taps_) {
        if (auto moved = tap->moved.find(nodeId); moved != tap->moved.end()) target = moved->second.previous;
    }
    if (!target) {
        auto entry = mirror_.metadataEntry(nodeId, kTargetKey);
        if (!entry || startsWith(entry->second, kTapPrefix)) return nullptr;
        target = entry;
    }
    if (auto serial = parseInt(target->second); serial && *serial > 0) return mirror_.sinkBySerial(AudioObjectID(*serial));
    return mirror_.sinkByUID(target->second);
}

void PipeWireRouting::forgetStream(std::uint32_t nodeId) {
    for (auto& [tapId, tap] : taps_) tap->moved.erase(nodeId);
}

// ---- the taps' sinks and bypass ------------------------------------------------------------------

bool PipeWireRouting::wantsBypass(const TapRec& t) const {
    if (t.muteBehavior == TapMuteBehavior::unmuted) return true;
    if (t.muteBehavior == TapMuteBehavior::muted) return false;
    return !readers_.readsTap(t.id);
}

void PipeWireRouting::updateBypass(AudioObjectID tapId) {
    if (TapRec* t = tap(tapId)) updateBypass(*t);
}

void PipeWireRouting::updateBypasses() {
    for (auto& [id, t] : taps_) updateBypass(*t);
}

// Drops the bypass links when the bypass is not wanted. Otherwise, with no links yet, it links
// monitor channels 0 and 1 of the tap's sink to the default sink's inputs, skipping a channel that
// lacks a port on either side.
void PipeWireRouting::updateBypass(TapRec& t) {
    bool want = wantsBypass(t) && !t.restored;
    if (!want) {
        for (pw_proxy* link : t.bypassLinks) pw_proxy_destroy(link);
        t.bypassLinks.clear();
        return;
    }
    // Existing links are kept as they are, even if the default sink has changed since they were
    // made.
    if (!t.bypassLinks.empty()) return;
    const NodeRec* output = mirror_.sinkByUID(mirror_.defaultSinkName());
    if (!output) return;
    const GraphRecords& graph = mirror_.graph();
    auto monitor = graph.portsOf(t.nodeId, true, true);
    auto inputs = graph.portsOf(output->id, false, false);
    for (int c = 0; c < 2; ++c) {
        const PortRec* from = GraphRecords::pickPort(monitor, c);
        const PortRec* to = GraphRecords::pickPort(inputs, c);
        if (!from || !to) continue;
        if (pw_proxy* l = connection_.link(t.nodeId, from->id, output->id, to->id)) t.bypassLinks.push_back(l);
    }
}

void PipeWireRouting::startBypass(TapRec& t) {
    if (!wantsBypass(t)) return;
    // Links need port ids, so it waits up to timeoutSeconds for the monitor ports. If they never
    // appear, updateBypass makes no links.
    connection_.waitFor([&] { return !mirror_.graph().portsOf(t.nodeId, true, true).empty(); },
                        connection_.options().timeoutSeconds);
    updateBypass(t);
}

// Creates a null audio sink through the adapter factory. nodeId stays invalid until the bound
// event supplies the global id, then it waits for the mirror to show that node with a serial. On
// timeout the sink is dropped and false is returned.
bool PipeWireRouting::createTapSink(TapRec& t) {
    pw_properties* props = pw_properties_new(
        "factory.name", "support.null-audio-sink", PW_KEY_NODE_NAME, t.sinkName.c_str(), PW_KEY_NODE_DESCRIPTION,
        t.description.c_str(), PW_KEY_MEDIA_CLASS, "Audio/Sink", "audio.position", t.isMono ? "[ MONO ]" : "[ FL FR ]",
        PW_KEY_NODE_VIRTUAL, "true", PW_KEY_PRIORITY_SESSION, "0", "priority.driver", "0", "monitor.channel-volumes",
        "false", PW_KEY_OBJECT_LINGER, "false", "node.pause-on-idle", "false", nullptr);
    auto* proxy = static_cast<pw_proxy*>(
        pw_core_create_object(connection_.core(), "adapter", PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, &props->dict, 0));
    pw_properties_free(props);
    if (!proxy) return false;
    t.sinkProxy = proxy;
    t.nodeId = SPA_ID_INVALID;
    // One static table serves all taps; the data pointer given to each listener selects the tap.
    static pw_proxy_events tapProxyEvents = [] {
        pw_proxy_events e{};
        e.version = PW_VERSION_PROXY_EVENTS;
        e.bound = [](void* data, std::uint32_t globalId) {
            auto* tap = static_cast<TapRec*>(data);
            tap->nodeId = globalId;
            tap->routing->connection_.wake();
        };
        return e;
    }();
    pw_proxy_add_listener(proxy, &t.proxyHook, &tapProxyEvents, &t);
    bool appeared = connection_.waitFor(
        [&] {
            if (t.nodeId == SPA_ID_INVALID) return false;
            const NodeRec* n = mirror_.graph().node(t.nodeId);
            return n && n->serial > 0;
        },
        connection_.options().timeoutSeconds);
    if (!appeared) {
        pipewireLog().error("Sink %s did not appear", t.sinkName.c_str());
        dropTapSink(t);
        return false;
    }
    return true;
}

void PipeWireRouting::dropTapSink(TapRec& t) {
    for (pw_proxy* l : t.bypassLinks) pw_proxy_destroy(l);
    t.bypassLinks.clear();
    if (t.sinkProxy) {
        // The hook is removed before the proxy is destroyed, so the bound callback cannot reach
        // this tap afterwards.
        spa_hook_remove(&t.proxyHook);
        pw_proxy_destroy(t.sinkProxy);
        t.sinkProxy = nullptr;
    }
    t.nodeId = SPA_ID_INVALID;
}

void PipeWireRouting::dropSinks() {
    for (auto& [id, t] : taps_) {
        dropTapSink(*t);
        // Moved ids are cleared along with the sinks, so streams are moved again once the sinks
        // are recreated.
        t->moved.clear();
    }
}

// Recreates the sink and bypass of every tap that is not restored, stopping at the first sink that
// fails to appear.
bool PipeWireRouting::restoreSinks() {
    for (auto& [id, t] : taps_) {
        if (t->restored) continue;
        if (!createTapSink(*t)) return false;
        startBypass(*t);
    }
    return true;
}

}  // namespace tessaphone::platform
