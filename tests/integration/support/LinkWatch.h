#pragma once

#include <memory>
#include <string>

namespace tessaphone::testing {

// Every link the graph lists from the watch's creation on, by the names of the nodes it joins, and
// the links that stand now. A link made and removed within a moment (a handover's probe) comes and
// goes between two polls of pw-link; the registry announces each one, and tells of a link's end as
// it happens, where a poll that starts pw-link sees it only as soon as that process has run.
class LinkWatch {
public:
    // Returns once the server has announced the graph as it stands; ok() says whether it did.
    LinkWatch();
    ~LinkWatch();
    LinkWatch(const LinkWatch&) = delete;
    LinkWatch& operator=(const LinkWatch&) = delete;

    bool ok() const;
    // Whether a link from node `fromNode` into a node whose name begins with `toNodePrefix` was
    // listed since the watch began.
    bool linkListed(const std::string& fromNode, const std::string& toNodePrefix) const;
    // Whether a link from node `fromNode` into node `toNode` stands now.
    bool linkedNow(const std::string& fromNode, const std::string& toNode) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tessaphone::testing
