#pragma once

#include "platform/AudioObjectID.h"
#include "platform/linux/DesktopEntryIndex.h"
#include "platform/linux/ProcReader.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaphone::platform {

// A running process that an installed desktop entry describes.
struct RunningApplication {
    ProcessID pid = 0;
    std::string localizedName;     // the entry's Name
    std::string bundleIdentifier;  // the entry's application id (desktop-file id without ".desktop")
    std::string iconName;          // the entry's Icon; may be empty
    // A regular application (one the user sees as an application, with a launcher icon): the
    // matching entry is displayed. An entry with NoDisplay=true makes a background application.
    bool isRegular = false;
    std::string executablePath;  // may be empty
};

// The running applications: every process a desktop entry matches (by application id,
// StartupWMClass or Exec binary; DesktopEntryIndex::match), in process-id order. Processes no
// entry matches are not applications.
class RunningApplications {
public:
    RunningApplications(const ProcReader& proc, const DesktopEntryIndex& entries);

    // What /proc and the entries say about one process.
    ProcessIdentity identity(ProcessID pid) const;
    // The application of one process; `knownApplicationIDs` (for example what the sound server
    // reports for its streams) are tried before those of its unit.
    std::optional<RunningApplication> forPID(ProcessID pid, const std::vector<std::string>& knownApplicationIDs = {}) const;
    // Every running application now.
    std::vector<RunningApplication> list() const;

private:
    const ProcReader& proc_;
    const DesktopEntryIndex& entries_;
};

}  // namespace tessaphone::platform
