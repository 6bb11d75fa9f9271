/*
 * Matches running processes to installed desktop entries. identity gathers a process's unit
 * application ids, the base names of its executable and first argument, and its comm name, all
 * through ProcReader. forPID puts caller-supplied ids in front of the unit ids and asks
 * DesktopEntryIndex::match for an entry. list runs forPID over every pid in ascending order. Both
 * collaborators are held by reference and must outlive this object.
 */
#include "platform/linux/RunningApplications.h"

namespace tessaphone::platform {

RunningApplications::RunningApplications(const ProcReader& proc, const DesktopEntryIndex& entries)
    : proc_(proc), entries_(entries) {}

ProcessIdentity RunningApplications::identity(ProcessID pid) const {
    ProcessIdentity identity;
    // Each part is filled on its own, so a process may yield some fields while others stay empty.
    identity.applicationIDs = proc_.unitApplicationIDs(pid);
    if (auto exe = proc_.executablePath(pid)) identity.executableName = baseName(*exe);
    auto args = proc_.commandLine(pid);
    if (!args.empty()) identity.argumentZeroName = baseName(args.front());
    identity.shortName = proc_.shortName(pid).value_or("");
    return identity;
}

std::optional<RunningApplication> RunningApplications::forPID(ProcessID pid,
                                                              const std::vector<std::string>& knownApplicationIDs) const {
    if (pid <= 0) return std::nullopt;
    ProcessIdentity id = identity(pid);
    // Known ids are inserted at the front, so they precede the unit's ids in what match receives.
    id.applicationIDs.insert(id.applicationIDs.begin(), knownApplicationIDs.begin(), knownApplicationIDs.end());
    if (id.applicationIDs.empty() && id.executableName.empty() && id.argumentZeroName.empty() && id.shortName.empty())
        return std::nullopt;  // gone or unreadable
    const DesktopEntry* entry = entries_.match(id);
    if (!entry) return std::nullopt;
    RunningApplication app;
    app.pid = pid;
    app.localizedName = entry->name;
    app.bundleIdentifier = entry->applicationID();
    app.iconName = entry->icon;
    app.isRegular = !entry->noDisplay;
    // The exe link is read a second time here; a process without one gets an empty path.
    app.executablePath = proc_.executablePath(pid).value_or("");
    return app;
}

std::vector<RunningApplication> RunningApplications::list() const {
    std::vector<RunningApplication> apps;
    // Processes that no entry matches, or that vanished, are skipped, so the result keeps
    // ascending pid order.
    for (ProcessID pid : proc_.pids())
        if (auto app = forPID(pid)) apps.push_back(std::move(*app));
    return apps;
}

}  // namespace tessaphone::platform
