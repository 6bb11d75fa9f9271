#pragma once

// The records the graph mirror keeps of the server's objects.

#include "platform/AudioObjectID.h"
#include "platform/pipewire/PipeWireProperties.h"

#include <pipewire/pipewire.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaphone::platform {

class PipeWireGraphMirror;

// Every sink we create is named with this prefix; our target.object values name those sinks, so a
// key with this prefix that names no present sink was left behind by an earlier run.
inline constexpr const char* kTapPrefix = "Tessaphone_";

struct NodeRec {
    PipeWireGraphMirror* mirror = nullptr;
    std::uint32_t id = 0;
    std::uint64_t serial = 0;
    pw_proxy* proxy = nullptr;
    spa_hook proxyHook{};
    spa_hook nodeHook{};
    Properties props;
    pw_node_state state = PW_NODE_STATE_CREATING;
    std::vector<float> volumes;                              // linear channel volumes, once known
    std::optional<std::pair<double, std::uint32_t>> format;  // rate and channels, once negotiated

    std::string mediaClass() const { return lookup(props, "media.class"); }
    std::string name() const { return lookup(props, "node.name"); }
};

// A bound client or device: only its properties matter.
struct PropsRec {
    PipeWireGraphMirror* mirror = nullptr;
    std::uint32_t id = 0;
    pw_proxy* proxy = nullptr;
    spa_hook objectHook{};
    Properties props;
};

struct PortRec {
    std::uint32_t id = 0;
    std::uint32_t nodeId = 0;
    bool output = false;
    bool monitor = false;
    std::string channel;
    std::string name;
    std::uint32_t portIndex = 0;
};

// A link of the graph, bound to follow its state.
struct LinkRec {
    PipeWireGraphMirror* mirror = nullptr;
    std::uint32_t outputNode = 0;
    std::uint32_t outputPort = 0;
    std::uint32_t inputNode = 0;
    pw_link_state state = PW_LINK_STATE_INIT;
    pw_proxy* proxy = nullptr;
    spa_hook linkHook{};
};

struct ProcessRec {
    AudioObjectID id = 0;
    // Known before the server restarted and not seen again yet: kept for a while, so that an
    // application that connects again keeps its object (and its tap and settings).
    bool carried = false;
    ProcessID pid = 0;
    std::vector<std::uint32_t> nodes;  // stream node ids; none while the process has closed them all
    std::string appName;               // application.name of its streams, kept when they close
};

// A metadata entry's type and value.
using MetadataValue = std::pair<std::string, std::string>;

// The nodes, ports and links of the graph as the mirror last heard of them, and what they say of
// where a stream plays. The mirror keeps them; everyone else reads them.
class GraphRecords {
public:
    NodeRec* node(std::uint32_t id);
    const NodeRec* node(std::uint32_t id) const;
    bool hasNode(std::uint32_t id) const { return nodes_.count(id) > 0; }
    const std::map<std::uint32_t, std::unique_ptr<NodeRec>>& nodes() const { return nodes_; }
    const std::map<std::uint32_t, std::unique_ptr<LinkRec>>& links() const { return links_; }

    NodeRec& addNode(std::unique_ptr<NodeRec> node);
    void removeNode(std::uint32_t id) { nodes_.erase(id); }
    void addPort(const PortRec& port) { ports_[port.id] = port; }
    bool removePort(std::uint32_t id) { return ports_.erase(id) > 0; }
    LinkRec& addLink(std::uint32_t id, std::unique_ptr<LinkRec> link);
    void removeLink(std::uint32_t id) { links_.erase(id); }
    // Forgets everything; the records must hold no proxies any more.
    void clear();

    std::vector<PortRec> portsOf(std::uint32_t nodeId, bool output, bool monitor) const;
    // The input ports of `nodeId` whose names start with `prefix`, left then right.
    std::vector<PortRec> namedPorts(std::uint32_t nodeId, const char* prefix) const;
    // The port of `candidates` for channel `index` (0 = left, 1 = right): by channel name, else by
    // position, else the first (a mono device takes both).
    static const PortRec* pickPort(const std::vector<PortRec>& candidates, int index);

    bool linkActive(std::uint32_t linkId) const;
    // Whether a link from port `outputPort` into node `inputNode` exists, active or not.
    bool linkExists(std::uint32_t outputPort, std::uint32_t inputNode) const;

    // Whether stream `nodeId` has output ports and each has a link (an active one when
    // `activeOnly`) into a node that `accepts`. The session manager links channel by channel, so
    // one active link says nothing of the others.
    template <typename Accepts>
    bool everyChannelPlaysInto(std::uint32_t nodeId, Accepts accepts, bool activeOnly = true) const {
        bool any = false;
        for (const auto& [portId, port] : ports_) {
            if (port.nodeId != nodeId || !port.output || port.monitor) continue;
            any = true;
            bool plays = std::any_of(links_.begin(), links_.end(), [&, id = portId](const auto& entry) {
                const LinkRec& l = *entry.second;
                return l.outputPort == id && (!activeOnly || l.state == PW_LINK_STATE_ACTIVE) && accepts(l.inputNode);
            });
            if (!plays) return false;
        }
        return any;
    }

    // Whether each channel of stream `nodeId` plays into `sink` through an active link.
    bool playsInto(std::uint32_t nodeId, std::uint32_t sink) const {
        return everyChannelPlaysInto(nodeId, [&](std::uint32_t input) { return input == sink; });
    }

    // Whether stream `nodeId` plays into nodes other than `away` and those `ours` names, each of
    // its channels through a link (an active one when `activeOnly`), and into `away` through no
    // link but those `ourLink` names.
    template <typename OurNode, typename OurLink>
    bool linkedAwayFrom(std::uint32_t nodeId, std::uint32_t away, OurNode ours, OurLink ourLink, bool activeOnly) const {
        bool intoAway = std::any_of(links_.begin(), links_.end(), [&](const auto& entry) {
            return entry.second->outputNode == nodeId && entry.second->inputNode == away && !ourLink(entry.first);
        });
        return !intoAway && everyChannelPlaysInto(
                                nodeId, [&](std::uint32_t input) { return input != away && !ours(input); }, activeOnly);
    }

private:
    std::map<std::uint32_t, std::unique_ptr<NodeRec>> nodes_;
    std::map<std::uint32_t, PortRec> ports_;
    std::map<std::uint32_t, std::unique_ptr<LinkRec>> links_;
};

}  // namespace tessaphone::platform
