#pragma once

#include <QCoreApplication>

#include <chrono>
#include <functional>

namespace tessaphone::control::testing {

// The one QCoreApplication of a test program, created on first use on the test's thread.
QCoreApplication& qtTestApp();

// Runs the event loop of the calling thread until `done` returns true or `timeout` passes;
// returns the last value of `done`.
bool runEventsUntil(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

}  // namespace tessaphone::control::testing
