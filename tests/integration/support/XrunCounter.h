#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace tessaphone::testing {

// Counts the graph's xruns: cycles the sound server or a node of its graph could not finish in
// time, as on a machine too loaded to run the graph (where the test server gets no real-time
// scheduling). Read from the server's profiler, from the counter's creation on. A client that does
// its audio work outside its real-time callback (pw-play, pw-record) can pause or drop sound
// without any node being late: only the callbacks' lateness is counted here.
class XrunCounter {
public:
    XrunCounter();
    // Counts only the cycles in which a node whose name `counted` accepts had not finished its
    // part: the lateness of one path of the graph, not of the others nor of the driver.
    explicit XrunCounter(std::function<bool(std::string_view node)> counted);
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
