#pragma once

#include "platform/AudioObjectID.h"
#include "platform/linux/DesktopEntryIndex.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tessaphone::app {

// Two stand-in applications for running without a sound server: child processes of the mixer
// (they only wait, and end with it) described by desktop entries in a private folder, so that
// discovery lists them like any installed application while the simulated system plays their tones.
class DemoApplications {
public:
    // The child runs this program again with this argument.
    static constexpr const char* childArgument = "--demo-application";
    // What the child does: wait until the parent ends.
    static int runChild();

    DemoApplications();
    ~DemoApplications();
    DemoApplications(const DemoApplications&) = delete;
    DemoApplications& operator=(const DemoApplications&) = delete;

    const std::vector<platform::ProcessID>& pids() const { return pids_; }
    // The installed applications plus the demo ones.
    platform::DesktopEntryIndex desktopEntries() const;

private:
    std::filesystem::path folder_;
    std::vector<platform::ProcessID> pids_;
};

}  // namespace tessaphone::app
