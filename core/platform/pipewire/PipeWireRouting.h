#pragma once

#include "platform/TapDescription.h"
#include "platform/pipewire/PipeWireConnection.h"
#include "platform/pipewire/PipeWireGraphMirror.h"

#include <map>
#include <memory>
#include <set>

namespace tessaphone::platform {

class PipeWireRouting;

// What a stream's target.object held before we moved it: type and value, if any.
struct MovedStream {
    std::optional<MetadataValue> previous;
};

// A process tap: a null sink of ours to which the processes' streams are moved.
struct TapRec {
    PipeWireRouting* routing = nullptr;
    AudioObjectID id = 0;
    std::string uuid;
    std::string sinkName;
    std::string description;
    bool isMono = false;
    std::set<ProcessID> pids;
    pw_proxy* sinkProxy = nullptr;
    spa_hook proxyHook{};
    std::uint32_t nodeId = SPA_ID_INVALID;
    bool restored = false;
    std::map<std::uint32_t, MovedStream> moved;  // stream node id -> what its key held before
    TapMuteBehavior muteBehavior = TapMuteBehavior::muted;
    // A muted tap's streams move once a device reading the tap plays them, so that they are never
    // silent in between (see PipeWireHandover); if none does within a second, they move anyway.
    bool movePending = false;
    spa_source* moveTimer = nullptr;
    // While the process must still be heard: links from the sink's monitor to the output that
    // was the default when they were made.
    std::vector<pw_proxy*> bypassLinks;

    // The moved streams that are still there.
    std::vector<std::uint32_t> movedStreams(const GraphRecords& graph) const;
};

// What routing asks of the devices that read the taps.
class TapReaders {
public:
    virtual ~TapReaders() = default;
    virtual bool readsTap(AudioObjectID tap) const = 0;
    // Whether `nodeId` is one of our devices, or `linkId` one of their probes: neither counts as
    // a stream's own output.
    virtual bool isOwnNode(std::uint32_t nodeId) const = 0;
    virtual bool isProbeLink(std::uint32_t linkId) const = 0;
    // GraphRecords::linkedAwayFrom, with our devices and their probes left out.
    bool linkedAwayFrom(const GraphRecords& graph, std::uint32_t nodeId, std::uint32_t away, bool activeOnly) const {
        return graph.linkedAwayFrom(
            nodeId, away, [this](std::uint32_t node) { return isOwnNode(node); },
            [this](std::uint32_t link) { return isProbeLink(link); }, activeOnly);
    }
    // The tap's streams move without waiting for its devices: they are heard at once.
    virtual void hearNow(AudioObjectID tap) = 0;
};

// What the devices read of the taps.
class TapDirectory {
public:
    virtual ~TapDirectory() = default;
    virtual const TapRec* findTap(AudioObjectID id) const = 0;
};

// Routing: the taps' sinks, moving streams to them and back through target.object in the "default"
// metadata, and the bypass that keeps an unmuted tap's processes heard. Loop thread or lock held.
class PipeWireRouting final : public TapDirectory {
public:
    PipeWireRouting(PipeWireConnection& connection, PipeWireGraphMirror& mirror, TapReaders& readers);
    PipeWireRouting(const PipeWireRouting&) = delete;
    PipeWireRouting& operator=(const PipeWireRouting&) = delete;

    TapRec* tap(AudioObjectID id);
    TapRec* tapByUUID(const std::string& uuid);
    const TapRec* findTap(AudioObjectID id) const override;

    // Makes a tap of the processes `pids` and moves their streams to it (a muted tap's once a
    // device plays them); 0 when its sink did not appear.
    AudioObjectID createTap(const TapDescription& description, const std::set<ProcessID>& pids);
    // Removes the tap's sink and forgets the tap; its streams must have been moved back.
    void removeTap(AudioObjectID id);

    // The tap goes: its streams no longer wait to move to it.
    void stopMoving(TapRec& tap) { tap.movePending = false; }
    // Every output stream of a tapped process goes to its tap's sink, also streams opened later.
    void moveStreamsToTaps();
    // Moves a tap's streams that waited for the handover.
    void moveNow(AudioObjectID tapId);
    // Moves the tap's streams back, then waits (up to a second) until the session manager has
    // linked each one elsewhere. The tap's sink must outlive that: a sink that vanishes while the
    // session manager is still linking a stream to it counts as a failed attempt, and after a few
    // of those WirePlumber never links that stream again, so it is never driven and never ends.
    void restoreTap(TapRec& tap);
    // restoreTap for every tap; whether any stream was moved back.
    bool restoreAll();
    // Puts back the target.object keys left behind by an earlier run of the mixer that ended
    // without moving its streams back: the target the stream had before, else none.
    void clearStaleTargets();
    // The sink the user routed stream `nodeId` to (its target.object, or what that key held
    // before we moved the stream), if it is a present output device.
    const NodeRec* userTarget(std::uint32_t nodeId);
    // Stream `nodeId` is gone.
    void forgetStream(std::uint32_t nodeId);

    // Links or unlinks the tap's bypass as wantsBypass says.
    void updateBypass(AudioObjectID tapId);
    void updateBypasses();

    // The connection went: the taps' sinks and moves with it.
    void dropSinks();
    // On a new connection: the taps' sinks again; false when one did not appear.
    bool restoreSinks();
    // At the end: every tap restored, its sink and timer gone.
    void destroyAll();

private:
    // Whether the tapped processes must still be heard directly: always for an unmuted tap, and for
    // a tap muted only while tapped when no aggregate device reads it.
    bool wantsBypass(const TapRec& t) const;
    void updateBypass(TapRec& t);
    // The process must not fall silent: link the sink's monitor on before its streams move.
    void startBypass(TapRec& t);
    // Creates the tap's null sink and waits (lock held) until the server lists it.
    bool createTapSink(TapRec& t);
    void dropTapSink(TapRec& t);
    void startMoveFallback(TapRec& t);
    void forgetTimer(TapRec& t);
    void moveNow(TapRec& t);
    void setTarget(std::uint32_t subject, const char* type, const char* value);
    static void onMoveFallback(void* data, std::uint64_t);

    PipeWireConnection& connection_;
    PipeWireGraphMirror& mirror_;
    TapReaders& readers_;
    std::map<AudioObjectID, std::unique_ptr<TapRec>> taps_;
};

}  // namespace tessaphone::platform
