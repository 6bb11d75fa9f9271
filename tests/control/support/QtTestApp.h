#pragma once

#include <QCoreApplication>

#include <chrono>
#include <functional>

namespace tessaphone::control::testing {

// The one QCoreApplication of a test program, created on first use on the test's thread.
QCoreApplication& qtTestApp();

// How long a condition that is expected to come true may take: as long as the real-program tests
// give the sound server on a loaded machine. A wait ends as soon as its condition holds, so only a
// failure waits this long; a guess at the machine's speed would fail a correct program under load.
inline constexpr std::chrono::milliseconds kExpectedWithin = std::chrono::seconds(30);

// Runs the event loop of the calling thread until `done` returns true or `timeout` passes;
// returns the last value of `done`.
bool runEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kExpectedWithin);

}  // namespace tessaphone::control::testing
