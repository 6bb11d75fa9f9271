#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

class FrameClient;

// A view's tap on the shared FrameTicker: while active it keeps the ticker running and passes
// each frame on. A slow listener (an idle meter) passes on a frame only when 0.1 s have gone
// since the last one it passed on, and lets the ticker slow down when every listener is slow.
// A listener that needs fewer frames than the display's sets `interval` (milliseconds): the
// ticker then runs no faster than the quickest listener needs.
//
// A `target` that is a FrameClient (a meter) gets each frame passed on as a call, and is restarted
// whenever the listener becomes active, without any script per frame:
//
//   FrameListener { active: meter.visible; slow: meter.slow; target: meter }
class FrameListener : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool slow READ slow WRITE setSlow NOTIFY slowChanged)
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(QObject* target READ target WRITE setTarget NOTIFY targetChanged)

public:
    explicit FrameListener(QObject* parent = nullptr);
    ~FrameListener() override;

    bool active() const { return active_; }
    void setActive(bool active);
    bool slow() const { return slow_; }
    void setSlow(bool slow);
    // The pace asked of the ticker while not slow, in milliseconds; 0 (the default) for every
    // display frame.
    int interval() const { return interval_; }
    void setInterval(int interval);
    QObject* target() const { return target_; }
    // Ignored (as none) when it is not a FrameClient.
    void setTarget(QObject* target);

signals:
    void frame(double time);
    void activeChanged();
    void slowChanged();
    void intervalChanged();
    void targetChanged();

private:
    void pass(double time);
    // The interval this listener asks of the ticker.
    int wanted() const;
    // Asks the ticker for the interval wanted now instead of `before`, while active.
    void repace(int before);

    bool active_ = false;
    bool slow_ = false;
    int interval_ = 0;
    double lastPassed_ = 0;
    bool passedAny_ = false;
    QPointer<QObject> target_;
    FrameClient* client_ = nullptr;
};

}  // namespace tessaphone::app
