/*
 * Both assertions poll the sink through listenUntil: each round records a take of the sink to
 * `path`, reduces it to one level with a measure, and stops once the level passes a test or the
 * graph deadline has passed. hearsLevel accepts a steady level close enough to the expected one.
 * hearsSilence treats a take with no frames as infinitely loud, so an empty recording can never
 * pass as silence.
 */
#include "support/Listening.h"

#include "support/AudioHarness.h"

#include <chrono>
#include <cmath>
#include <functional>

namespace tessaphone::testing {

namespace {

// Records takes of `sink` until `enough` accepts one's level or kGraphSeconds pass; true when
// one did. `level` holds the last take's level.
bool listenUntil(const std::string& sink, const std::string& path, double seconds,
                 const std::function<double(const Recording&)>& measure, const std::function<bool(double)>& enough,
                 double& level) {
    // The deadline is checked only after a take has been measured and tested. So there is always
    // at least one take, and the last take may run up to `seconds` past kGraphSeconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kGraphSeconds);
    while (true) {
        level = measure(recordSink(sink, seconds, path));
        if (enough(level)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
}

}  // namespace

::testing::AssertionResult hearsLevel(const std::string& sink, double expectedDb, double tolerance, const std::string& path,
                                      double* heard, double seconds) {
    double level = 0;
    // For example, with expectedDb -20 and tolerance 1, a take at -20.8 dBFS passes but one at
    // -21.5 does not.
    const bool reached = listenUntil(
        sink, path, seconds, [](const Recording& r) { return steadyLevelDb(r); },
        [&](double l) { return std::fabs(l - expectedDb) <= tolerance; }, level);
    // The level is written whether or not the test passed, so a caller sees what was heard on
    // failure too.
    if (heard) *heard = level;
    if (reached) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << sink << " still played " << level << " dBFS after " << kGraphSeconds
                                         << " s, not " << expectedDb << " ± " << tolerance << " dBFS";
}

::testing::AssertionResult hearsSilence(const std::string& sink, const std::string& path, double seconds) {
    double level = 0;
    if (listenUntil(
            sink, path, seconds,
            // A take the recorder did not write is no proof of silence.
            [](const Recording& r) { return r.frames() > 0 ? rmsDb(r) : INFINITY; }, [](double l) { return l < -90; },
            level)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << sink << " still played " << level << " dBFS after " << kGraphSeconds
                                         << " s, not silence";
}

}  // namespace tessaphone::testing
