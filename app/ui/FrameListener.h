#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// A view's tap on the shared FrameTicker: while active it keeps the ticker running and passes
// each frame on.
//
//   FrameListener { active: meter.visible; onFrame: (time) => meter.advance(time) }
class FrameListener : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit FrameListener(QObject* parent = nullptr);
    ~FrameListener() override;

    bool active() const { return active_; }
    void setActive(bool active);

signals:
    void frame(double time);
    void activeChanged();

private:
    bool active_ = false;
};

}  // namespace tessaphone::app
