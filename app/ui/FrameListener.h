#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// A view's tap on the shared FrameTicker: while active it keeps the ticker running and passes
// each frame on. A slow listener (an idle meter) passes on a frame only when 0.1 s have gone
// since the last one it passed on, and lets the ticker slow down when every listener is slow.
//
//   FrameListener { active: meter.visible; slow: meter.slow; onFrame: (time) => meter.advance(time) }
class FrameListener : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool slow READ slow WRITE setSlow NOTIFY slowChanged)

public:
    explicit FrameListener(QObject* parent = nullptr);
    ~FrameListener() override;

    bool active() const { return active_; }
    void setActive(bool active);
    bool slow() const { return slow_; }
    void setSlow(bool slow);

signals:
    void frame(double time);
    void activeChanged();
    void slowChanged();

private:
    void pass(double time);

    bool active_ = false;
    bool slow_ = false;
    double lastPassed_ = 0;
    bool passedAny_ = false;
};

}  // namespace tessaphone::app
