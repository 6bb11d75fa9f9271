#include "FrameTicker.h"

#include <QQmlEngine>

namespace tessaphone::app {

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
    connect(&timer_, &QTimer::timeout, this, &FrameTicker::tick);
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

double FrameTicker::now() const {
    return manual_ ? time_ : static_cast<double>(clock_.nsecsElapsed()) / 1e9;
}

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
    const bool wasRunning = timer_.isActive();
    const int before = wasRunning ? timer_.interval() : 0;
    if (wanted == before) return;
    if (wanted == 0) {
        timer_.stop();
    } else {
        timer_.setInterval(wanted);
        if (!wasRunning) timer_.start();
    }
    emit runningChanged();
}

void FrameTicker::tick() {
    time_ = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
    emit frame(time_);
}

}  // namespace tessaphone::app
