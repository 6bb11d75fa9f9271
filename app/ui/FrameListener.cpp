/*
 * Ties this listener to the shared FrameTicker while active, counting its wanted interval in the
 * ticker and passing each ticker frame to a FrameClient target and to the frame signal. While
 * active, a change of slow or interval moves that count from the old interval to the new one, so
 * the ticker's counts match what each listener asked for. A slow listener thins frames by time in
 * pass.
 */
#include "FrameListener.h"

#include "FrameClient.h"
#include "FrameTicker.h"

namespace tessaphone::app {

namespace {

// A slow listener's pace, less a little so that 100 ms timer ticks that come a hair early
// are not skipped.
constexpr double kSlowStep = FrameTicker::slowIntervalMs / 1000.0 - 0.004;

}  // namespace

FrameListener::FrameListener(QObject* parent) : QObject(parent) {}

FrameListener::~FrameListener() {
    // The interval removed is the one last registered, because repace has kept the registration
    // equal to wanted().
    if (active_) FrameTicker::shared().removeListener(wanted());
}

int FrameListener::wanted() const {
    if (slow_) return FrameTicker::slowIntervalMs;
    // An interval of 0 or less falls back to every display frame (16 ms).
    return interval_ > 0 ? interval_ : FrameTicker::intervalMs;
}

void FrameListener::repace(int before) {
    if (!active_ || wanted() == before) return;
    // The new pace first, so that the ticker does not stop in between.
    auto& ticker = FrameTicker::shared();
    ticker.addListener(wanted());
    ticker.removeListener(before);
}

void FrameListener::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    auto& ticker = FrameTicker::shared();
    if (active) {
        // Makes the first frame after activation pass, even for a slow listener.
        passedAny_ = false;
        connect(&ticker, &FrameTicker::frame, this, &FrameListener::pass);
        ticker.addListener(wanted());
        if (client_ && target_) client_->restartFrames(ticker.now());
    } else {
        disconnect(&ticker, &FrameTicker::frame, this, &FrameListener::pass);
        ticker.removeListener(wanted());
    }
    emit activeChanged();
}

void FrameListener::setSlow(bool slow) {
    if (slow_ == slow) return;
    const int before = wanted();
    slow_ = slow;
    repace(before);
    emit slowChanged();
}

void FrameListener::setInterval(int interval) {
    if (interval_ == interval) return;
    const int before = wanted();
    interval_ = interval;
    repace(before);
    emit intervalChanged();
}

void FrameListener::setTarget(QObject* target) {
    if (target_ == target) return;
    target_ = target;
    // Null when the target is not a FrameClient, so only FrameClient targets get the calls; pass
    // also checks the QPointer target_ before calling.
    client_ = dynamic_cast<FrameClient*>(target);
    if (client_ && active_) client_->restartFrames(FrameTicker::shared().now());
    emit targetChanged();
}

void FrameListener::pass(double time) {
    // With a 100 ms slow interval the step is 0.096 s: a frame at 1.000 after one passed at 0.905
    // is dropped (0.095 < 0.096), and one at 1.002 passes. A time earlier than the last one passed
    // (a manual clock set back) always passes, so the listener cannot stall.
    if (slow_ && passedAny_ && time - lastPassed_ < kSlowStep && time >= lastPassed_) return;
    passedAny_ = true;
    lastPassed_ = time;
    if (client_ && target_) client_->advanceFrame(time);
    emit frame(time);
}

}  // namespace tessaphone::app
