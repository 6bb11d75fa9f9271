#include "FrameListener.h"

#include "FrameTicker.h"

namespace tessaphone::app {

FrameListener::FrameListener(QObject* parent) : QObject(parent) {}

FrameListener::~FrameListener() {
    if (active_) FrameTicker::shared().removeListener();
}

void FrameListener::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    auto& ticker = FrameTicker::shared();
    if (active) {
        connect(&ticker, &FrameTicker::frame, this, &FrameListener::frame);
        ticker.addListener();
    } else {
        disconnect(&ticker, &FrameTicker::frame, this, &FrameListener::frame);
        ticker.removeListener();
    }
    emit activeChanged();
}

}  // namespace tessaphone::app
