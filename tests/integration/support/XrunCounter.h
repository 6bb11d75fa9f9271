#pragma once

#include <cstdint>
#include <memory>

namespace tessaphone::testing {

// Counts the graph's xruns: cycles the sound server or a node of its graph could not finish in
// time, as on a machine too loaded to run the graph (the test server has no real-time
// scheduling). Read from the server's profiler, from the counter's creation on.
class XrunCounter {
public:
    XrunCounter();
    ~XrunCounter();
    XrunCounter(const XrunCounter&) = delete;
    XrunCounter& operator=(const XrunCounter&) = delete;

    // Whether the profiler reports (false when the server offers none).
    bool ok();
    // Xruns since the counter was made, up to the profiler's next report after this call.
    std::uint64_t count();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tessaphone::testing
