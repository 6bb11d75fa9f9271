#pragma once

#include <functional>

namespace tessaphone::app {
class MixerProgram;
}

namespace tessaphone::testing {

// Runs the mixer program in a child test process as main() does (offscreen, with Qt Quick's
// software renderer): the application object with the program's names, the program built, then
// `body`, then the event loop, which `body` must end. Exits the process with the loop's status.
[[noreturn]] void runProgramInChild(const std::function<void(app::MixerProgram&)>& body);

}  // namespace tessaphone::testing
