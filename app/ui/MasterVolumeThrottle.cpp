/*
 * Lets a write through only when the injected clock has moved more than minimumGap seconds past
 * the last write let through; the default clock reads steady_clock in seconds.
 */
#include "MasterVolumeThrottle.h"

#include <chrono>

namespace tessaphone::app {

namespace {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

MasterVolumeThrottle::MasterVolumeThrottle(QObject* parent) : MasterVolumeThrottle(steadySeconds, parent) {}

MasterVolumeThrottle::MasterVolumeThrottle(Clock clock, QObject* parent) : QObject(parent), clock_(std::move(clock)) {}

bool MasterVolumeThrottle::admit() {
    const double now = clock_();
    // A clock that went back gives a negative gap and is refused, and so is a NaN gap. For
    // example, with the last write at 1.000, a write at 1.020 is refused.
    if (wroteAny_ && !(now - lastWrite_ > minimumGap)) return false;
    wroteAny_ = true;
    lastWrite_ = now;
    return true;
}

}  // namespace tessaphone::app
