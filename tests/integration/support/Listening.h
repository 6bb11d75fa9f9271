#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tessaphone::testing {

// Listens to `sink` a take of `seconds` at a time until a take's steady level (steadyLevelDb) is
// within `tolerance` dB of `expectedDb`. Fails with the last level heard when kGraphSeconds pass
// first. `heard`, when given, receives the last level. Takes are recorded to `path`.
::testing::AssertionResult hearsLevel(const std::string& sink, double expectedDb, double tolerance, const std::string& path,
                                      double* heard = nullptr, double seconds = 1.0);

// Listens to `sink` in the same way until a take is silent throughout (RMS below -90 dBFS).
::testing::AssertionResult hearsSilence(const std::string& sink, const std::string& path, double seconds = 1.0);

}  // namespace tessaphone::testing
