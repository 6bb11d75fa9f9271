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

void FrameTicker::addListener() {
    ++listeners_;
    update();
}

void FrameTicker::removeListener() {
    if (listeners_ > 0) --listeners_;
    update();
}

void FrameTicker::update() {
    const bool wanted = listeners_ > 0 && !manual_;
    if (wanted == timer_.isActive()) return;
    if (wanted) timer_.start();
    else timer_.stop();
    emit runningChanged();
}

void FrameTicker::tick() {
    time_ = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
    emit frame(time_);
}

}  // namespace tessaphone::app
