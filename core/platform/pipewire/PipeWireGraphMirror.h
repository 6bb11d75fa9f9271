#pragma once

#include "platform/pipewire/PipeWireConnection.h"
#include "platform/pipewire/PipeWireGraphRecords.h"

#include <pipewire/extensions/metadata.h>

#include <map>
#include <memory>
#include <set>

namespace tessaphone::platform {

// What the graph mirror tells its owner, on the loop thread.
class GraphObserver {
public:
    virtual ~GraphObserver() = default;
    // Nodes, clients or the metadata changed; the process objects are derived again already.
    // Waiters are woken by the observer.
    virtual void graphChanged() = 0;
    // Node `id` left the graph (before graphChanged).
    virtual void nodeRemoved(std::uint32_t id) = 0;
    // A link was announced; its state is not known yet.
    virtual void linkAppeared() = 0;
    // A link changed its state or went.
    virtual void linkChanged() = 0;
};

// The graph mirror: our records of the server's nodes, ports, links, clients, devices and "default"
// metadata, kept by the registry's events, and the process objects derived from them. It is read
// on the loop thread or with the lock held; the rest of the system writes only metadata entries.
class PipeWireGraphMirror {
public:
    PipeWireGraphMirror(PipeWireConnection& connection, GraphObserver& observer);
    ~PipeWireGraphMirror();
    PipeWireGraphMirror(const PipeWireGraphMirror&) = delete;
    PipeWireGraphMirror& operator=(const PipeWireGraphMirror&) = delete;

    // Follows the registry of the connection's core.
    void attach();
    // Lets go of every record of the server's graph; the process objects known so far are carried
    // over (see ProcessRec).
    void detach();
    // The process objects carried over that have not come back are gone.
    void dropCarriedProcesses();

    // The nodes, ports and links.
    const GraphRecords& graph() const { return graph_; }
    const NodeRec* nodeByName(const std::string& name) const;
    // The output devices: sinks of the server other than our taps' sinks, by serial or by name.
    const NodeRec* sinkBySerial(AudioObjectID device) const;
    const NodeRec* sinkByUID(const std::string& uid) const;
    std::vector<AudioObjectID> sinkSerials() const;
    const std::string& defaultSinkName() const { return defaultSinkName_; }
    AudioObjectID defaultSinkSerial() const;
    // Asks the server to set the channel volumes of node `nodeId` and takes them at once (the
    // server confirms through the node's next Props event); false when it cannot be asked.
    bool setChannelVolumes(std::uint32_t nodeId, const std::vector<float>& volumes);

    // ---- the "default" metadata ----

    bool hasMetadata() const { return metadata_ != nullptr; }
    std::optional<MetadataValue> metadataEntry(std::uint32_t subject, const std::string& key) const;
    // The subjects whose `key` holds a value that starts with `prefix`.
    std::vector<std::uint32_t> subjectsWith(const std::string& key, const char* prefix) const;
    // Sets (or with a null value removes) an entry.
    void setMetadata(std::uint32_t subject, const char* key, const char* type, const char* value);

    // ---- process objects ----

    ProcessRec* processById(AudioObjectID id);
    std::vector<AudioObjectID> processIds() const;
    // The stream nodes of the processes `pids`.
    std::vector<std::uint32_t> streamsOf(const std::set<ProcessID>& pids) const;
    // A process produces output while one of its streams runs.
    bool runsOutput(const ProcessRec& p) const;
    std::set<AudioObjectID> runningProcesses() const;

    // ---- facts of an output device ----

    std::string fact(const NodeRec& n, const std::string& key) const;
    std::uint32_t transportOf(const NodeRec& n) const;
    std::uint32_t channelsOf(const NodeRec& n) const;
    double rateOf(const NodeRec& n) const;

    // An object id for a new object, `preferred` when it is free and in range: ids are never reused.
    AudioObjectID allocateId(std::uint64_t preferred);

private:
    bool isVisibleSink(const NodeRec& n) const;
    std::optional<ProcessID> streamPid(const NodeRec& n) const;
    // Derives the process objects again and tells the observer.
    void refresh();

    void addGlobal(std::uint32_t id, const char* type, const spa_dict* props);
    void addNode(std::uint32_t id, const Properties& props);
    void addPort(std::uint32_t id, const Properties& props);
    void addLink(std::uint32_t id, const Properties& props);
    void addMetadata(std::uint32_t id, const Properties& props);
    void listenToMetadata(pw_metadata* proxy, std::uint32_t id);
    // While a client's bind of the "default" metadata is under way, the server passes the
    // metadata's changes on to that client alone: a change made then (by a client that binds and
    // sets at once, or by a session manager that starts while others bind, as after a restart of
    // the server) never reaches the clients bound before. So while there are sinks but none is
    // known as the default, the metadata is bound again now and then, and a new bind is sent
    // every entry.
    bool defaultSinkMissing() const;
    void recheckDefaultSoon();
    void bindMetadataAgain();
    static void onDefaultRecheck(void* data, std::uint64_t expirations);
    void removeGlobal(std::uint32_t id);
    std::unique_ptr<PropsRec> bindPropsRec(std::uint32_t id, const char* type, std::uint32_t version, Properties props);
    static void unbind(PropsRec& rec);
    static void unbindLink(LinkRec& rec);
    void initEvents();

    static void onNodeInfo(void* data, const pw_node_info* info);
    static void onNodeParam(void* data, int, std::uint32_t id, std::uint32_t, std::uint32_t, const spa_pod* param);
    static void onNodeProxyRemoved(void* data);
    static void onNodeProxyDestroy(void* data);
    static int onMetadataProperty(void* data, std::uint32_t subject, const char* key, const char* type, const char* value);
    static void onMetadataProxyDestroy(void* data);

    PipeWireConnection& connection_;
    GraphObserver& observer_;

    pw_registry* registry_ = nullptr;
    spa_hook registryHook_{};
    pw_metadata* metadata_ = nullptr;
    std::uint32_t metadataId_ = SPA_ID_INVALID;
    spa_hook metadataProxyHook_{};
    spa_hook metadataHook_{};
    // The first recheck comes soon, as a tap waits for the default; later ones less often.
    static constexpr std::int64_t kFirstDefaultRecheckNanoseconds = 250000000;
    static constexpr std::int64_t kLongestDefaultRecheckNanoseconds = 4000000000;
    spa_source* defaultRecheck_ = nullptr;
    bool defaultRecheckArmed_ = false;
    std::int64_t defaultRecheckNanoseconds_ = kFirstDefaultRecheckNanoseconds;
    std::map<std::pair<std::uint32_t, std::string>, MetadataValue> metadataEntries_;
    std::string defaultSinkName_;
    GraphRecords graph_;
    std::map<std::uint32_t, std::unique_ptr<PropsRec>> clients_;
    std::map<std::uint32_t, std::unique_ptr<PropsRec>> devices_;
    std::map<ProcessID, ProcessRec> processes_;
    // Clients that have created an output stream, with the process ids of those streams: a
    // process object lives while one of its clients is connected, streams or not.
    std::map<std::uint32_t, std::set<ProcessID>> outputClients_;
    std::set<AudioObjectID> usedIds_;
    AudioObjectID nextSyntheticId_ = 0x40000000;

    pw_registry_events registryEvents_{};
    pw_node_events nodeEvents_{};
    pw_proxy_events nodeProxyEvents_{};
    pw_client_events clientEvents_{};
    pw_device_events deviceEvents_{};
    pw_link_events linkEvents_{};
    pw_metadata_events metadataEvents_{};
    pw_proxy_events metadataProxyEvents_{};
};

}  // namespace tessaphone::platform
