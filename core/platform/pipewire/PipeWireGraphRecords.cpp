/*
 * Keeps the graph's nodes and links as owned records and its ports as copies, each in a map keyed
 * by server id. Lookups of unknown ids return null or false rather than failing. Port queries
 * filter by node, direction and monitor flag and sort by portIndex, so callers can pair channels
 * by position.
 */
#include "platform/pipewire/PipeWireGraphRecords.h"

#include <iterator>

namespace tessaphone::platform {

NodeRec* GraphRecords::node(std::uint32_t id) {
    auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : it->second.get();
}

const NodeRec* GraphRecords::node(std::uint32_t id) const {
    auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : it->second.get();
}

// The node must not be null, since its id is read before the move. A record already held under
// that id is replaced and destroyed.
NodeRec& GraphRecords::addNode(std::unique_ptr<NodeRec> node) {
    auto& slot = nodes_[node->id];
    slot = std::move(node);
    return *slot;
}

// LinkRec carries no id of its own, so the caller supplies the key. An existing record under that
// id is replaced.
LinkRec& GraphRecords::addLink(std::uint32_t id, std::unique_ptr<LinkRec> link) {
    auto& slot = links_[id];
    slot = std::move(link);
    return *slot;
}

void GraphRecords::clear() {
    nodes_.clear();
    ports_.clear();
    links_.clear();
}

std::vector<PortRec> GraphRecords::portsOf(std::uint32_t nodeId, bool output, bool monitor) const {
    std::vector<PortRec> out;
    for (auto& [id, p] : ports_) {
        if (p.nodeId == nodeId && p.output == output && p.monitor == monitor) out.push_back(p);
    }
    // The map iterates by port id, not by port order. Sorting by portIndex turns ports with
    // indices 1, 0 into 0, 1.
    std::sort(out.begin(), out.end(), [](const PortRec& x, const PortRec& y) { return x.portIndex < y.portIndex; });
    return out;
}

std::vector<PortRec> GraphRecords::namedPorts(std::uint32_t nodeId, const char* prefix) const {
    auto all = portsOf(nodeId, false, false);
    std::vector<PortRec> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                 [&](const PortRec& p) { return startsWith(p.name, prefix); });
    return out;
}

// The result points into `candidates` and is valid only while that vector lives. With ports named
// FL and FR each index finds its own port. With one unnamed port, index 1 gives min(1, 0) = 0, the
// same port. With no ports it returns null.
const PortRec* GraphRecords::pickPort(const std::vector<PortRec>& candidates, int index) {
    const char* name = index == 0 ? "FL" : "FR";
    for (const PortRec& p : candidates) {
        if (p.channel == name) return &p;
    }
    if (candidates.empty()) return nullptr;
    return &candidates[std::min<std::size_t>(std::size_t(index), candidates.size() - 1)];
}

bool GraphRecords::linkActive(std::uint32_t linkId) const {
    auto it = links_.find(linkId);
    return it != links_.end() && it->second->state == PW_LINK_STATE_ACTIVE;
}

bool GraphRecords::linkExists(std::uint32_t outputPort, std::uint32_t inputNode) const {
    return std::any_of(links_.begin(), links_.end(), [&](const auto& entry) {
        return entry.second->outputPort == outputPort && entry.second->inputNode == inputNode;
    });
}

}  // namespace tessaphone::platform
