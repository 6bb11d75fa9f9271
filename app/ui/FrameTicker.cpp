#include "FrameTicker.h"

#include <QQmlEngine>

namespace tessaphone::app {

namespace {

// Timer ticks come this much early or late: a pulse this close to a pace still makes a frame.
constexpr double kPulseJitterSeconds = 0.001;

}  // namespace

FrameTicker& FrameTicker::shared() {
    static FrameTicker* ticker = new FrameTicker();
    return *ticker;
}

FrameTicker* FrameTicker::create(QQmlEngine*, QJSEngine*) {
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

FrameTicker::FrameTicker() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(intervalMs);
    connect(&timer_, &QTimer::timeout, this, &FrameTicker::ownTimerFired);
    clock_.start();
}

void FrameTicker::setManual(bool manual) {
    if (manual_ == manual) return;
    manual_ = manual;
    update();
    emit manualChanged();
}

void FrameTicker::step(double seconds) {
    time_ += seconds;
    emit frame(time_);
}

double FrameTicker::now() const { return manual_ ? time_ : static_cast<double>(clock_.nsecsElapsed()) / 1e9; }

int FrameTicker::interval() const { return listeners_.empty() ? 0 : listeners_.begin()->first; }

void FrameTicker::addListener(int intervalMs) {
    ++listeners_[intervalMs];
    update();
}

void FrameTicker::removeListener(int intervalMs) {
    const auto found = listeners_.find(intervalMs);
    if (found == listeners_.end()) return;
    if (--found->second == 0) listeners_.erase(found);
    update();
}

void FrameTicker::update() {
    const int wanted = manual_ ? 0 : interval();
    if (wanted == pace_) return;
    pace_ = wanted;
    if (wanted == 0) {
        timer_.stop();
    } else {
        timer_.start(wanted);
    }
    emit runningChanged();
}

void FrameTicker::pulse() {
    if (pace_ == 0) return;
    const double now = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
    if (pace_ == intervalMs || now - time_ >= pace_ / 1000.0 - kPulseJitterSeconds) tick();
    // The frame may have let the last listener go (a meter came to rest) and stopped the ticker:
    // it stays stopped. A stand-by of twice a pace of 0 would fire at every turn of the event loop.
    if (pace_ != 0) timer_.start(2 * pace_);
}

void FrameTicker::ownTimerFired() {
    // After waiting for pulses, back to the pace.
    if (timer_.interval() != pace_) timer_.start(pace_);
    tick();
}

void FrameTicker::tick() {
    time_ = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
    emit frame(time_);
}

}  // namespace tessaphone::app
