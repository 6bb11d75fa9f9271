#pragma once

namespace tessaphone::control {

// Resource use of one tapped process, as the console shows it.
struct ProcessStats {
    double cpuPercent = 0;  // of one core since the previous sample, 0 to 800
    double memoryMB = 0;    // resident memory, bytes / 1,048,576
    int threadCount = 0;
    double virtualMemoryMB = 0;  // virtual size, bytes / 1,048,576

    friend bool operator==(const ProcessStats&, const ProcessStats&) = default;
};

}  // namespace tessaphone::control
