// scripts/test starts several private sound servers, in TESSAPHONE_SOUND_SERVERS/<n>, so that the
// real-audio tests run side by side instead of taking turns on one. ctest hands each test one of
// them (resource "pipewire", see scripts/test) in CTEST_RESOURCE_GROUP_0_PIPEWIRE. Before anything
// in the process reads the environment, this points the whole process at that server, with the
// variables scripts/audio-services wrote for it; every child the test starts (players, recorders,
// the real program) inherits them. Without both variables (a run by hand against one server)
// the environment stays as it is.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

// A folder's support files may compile as one unit (tessaphone_unity): a namespace of its own.
namespace allotted_sound_server {
namespace {

[[noreturn]] void giveUp(const std::string& why) {
    std::fprintf(stderr, "cannot use the sound server ctest allotted: %s\n", why.c_str());
    std::exit(1);
}

bool isNumber(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool isVariableName(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isupper(c) || c == '_'; });
}

// The allotment reads "id:<id>,slots:1"; only a plain number names a folder.
std::string allottedId(std::string_view allotment) {
    constexpr std::string_view prefix = "id:";
    const auto comma = allotment.find(',');
    if (!allotment.starts_with(prefix) || comma == std::string_view::npos) giveUp("unreadable allotment");
    const std::string_view id = allotment.substr(prefix.size(), comma - prefix.size());
    if (!isNumber(id)) giveUp("the server id is not a number");
    return std::string(id);
}

// Applies the lines of an env file that scripts/audio-services writes: "export NAME=VALUE" and
// "unset NAME…". Any other line means the file's form changed: a test must not run half pointed.
void applyEnvFile(const std::string& path) {
    std::ifstream file(path);
    if (!file) giveUp("no " + path);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "export") {
            std::string assignment;
            words >> assignment;
            const auto equals = assignment.find('=');
            const std::string name = assignment.substr(0, equals);
            if (equals == std::string::npos || !isVariableName(name)) giveUp("unreadable line in " + path);
            ::setenv(name.c_str(), assignment.c_str() + equals + 1, 1);
        } else if (command == "unset") {
            for (std::string name; words >> name;) {
                if (!isVariableName(name)) giveUp("unreadable line in " + path);
                ::unsetenv(name.c_str());
            }
        } else if (!command.empty()) {
            giveUp("unreadable line in " + path);
        }
    }
}

[[maybe_unused]] const bool pointedAtAllottedServer = [] {
    const char* servers = std::getenv("TESSAPHONE_SOUND_SERVERS");
    const char* allotment = std::getenv("CTEST_RESOURCE_GROUP_0_PIPEWIRE");
    if (!servers || !*servers || !allotment) return false;
    applyEnvFile(std::string(servers) + "/" + allottedId(allotment) + "/env");
    // Children (this executable run as a child among them) inherit the environment set here; a
    // second pass in them would undo what a test changes for its child, such as its own folders.
    ::unsetenv("TESSAPHONE_SOUND_SERVERS");
    return true;
}();

}  // namespace
}  // namespace allotted_sound_server
