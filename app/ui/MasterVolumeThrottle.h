#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tessaphone::app {

// The pace of a master-volume slider's device writes while it is dragged: a write is let through
// when more than 0.033 s have gone since the last one let through (the first always is). The
// time of that last write survives from drag to drag. The clock is monotonic and injectable.
//
//   MasterVolumeThrottle { id: throttle }
//   onUserMoved: (v) => { if (slider.pressed && throttle.admit()) Mixer.queueMasterVolumeWrite(v) }
class MasterVolumeThrottle : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    static constexpr double minimumGap = 0.033;

    using Clock = std::function<double()>;

    // On the process's monotonic clock.
    explicit MasterVolumeThrottle(QObject* parent = nullptr);
    MasterVolumeThrottle(Clock clock, QObject* parent = nullptr);

    // Whether a write may go now; when it may, now becomes the time of the last write.
    Q_INVOKABLE bool admit();

private:
    Clock clock_;
    double lastWrite_ = 0;
    bool wroteAny_ = false;
};

}  // namespace tessaphone::app
