#pragma once

#include <csignal>
#include <cstdlib>
#include <sys/prctl.h>
#include <unistd.h>

namespace tessaphone::testing {

// For a test application that connects again whenever its sound server goes: it must end with the
// test (or script) that started it. A test killed on a time-out, or by hand, would otherwise leave
// it playing, and it would join the next server started in the same folder and play into every
// later test on it.
inline void endWithItsTest() {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The test may already have ended before the line above.
    if (::getppid() == 1) std::_Exit(1);
}

}  // namespace tessaphone::testing
