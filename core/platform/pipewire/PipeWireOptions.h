#pragma once

#include <string>

namespace tessaphone::platform {

// How to reach the sound server.
struct PipeWireOptions {
    // Application name the server shows for our connection.
    std::string clientName = "Tessaphone";
    // How long connecting and the first look at the graph may take before we give up.
    double timeoutSeconds = 3.0;
    // Put back the target.object keys left behind by an earlier run of the mixer that ended
    // without moving its streams back (a crash or SIGKILL): the user's own target where the
    // stream had one, else none.
    bool clearStaleTargets = true;
    // Catch SIGTERM and SIGINT: move every tapped stream back, then end the process as the signal
    // would have. For the program; tests leave it off.
    bool guardSignals = false;
};

}  // namespace tessaphone::platform
