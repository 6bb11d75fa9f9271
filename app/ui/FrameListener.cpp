#include "FrameListener.h"

#include "FrameTicker.h"

namespace tessaphone::app {

namespace {

// A slow listener's pace, less a little so that 100 ms timer ticks that come a hair early
// are not skipped.
constexpr double kSlowStep = FrameTicker::slowIntervalMs / 1000.0 - 0.004;

}  // namespace

FrameListener::FrameListener(QObject* parent) : QObject(parent) {}

FrameListener::~FrameListener() {
    if (active_) FrameTicker::shared().removeListener(slow_);
}

void FrameListener::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    auto& ticker = FrameTicker::shared();
    if (active) {
        passedAny_ = false;
        connect(&ticker, &FrameTicker::frame, this, &FrameListener::pass);
        ticker.addListener(slow_);
    } else {
        disconnect(&ticker, &FrameTicker::frame, this, &FrameListener::pass);
        ticker.removeListener(slow_);
    }
    emit activeChanged();
}

void FrameListener::setSlow(bool slow) {
    if (slow_ == slow) return;
    if (active_) {
        auto& ticker = FrameTicker::shared();
        ticker.addListener(slow);
        ticker.removeListener(slow_);
    }
    slow_ = slow;
    emit slowChanged();
}

void FrameListener::pass(double time) {
    if (slow_ && passedAny_ && time - lastPassed_ < kSlowStep && time >= lastPassed_) return;
    passedAny_ = true;
    lastPassed_ = time;
    emit frame(time);
}

}  // namespace tessaphone::app
