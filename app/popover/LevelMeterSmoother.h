#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "ui/MeterBallistics.h"

namespace tessaphone::app {

// The row meter's smoothing for QML: the view starts it when the meter comes on screen and ticks
// it from the shared frame ticker with the ticker's monotonic time and the latest peak. The
// ticker's time is that of its last frame, which may be long past when this meter is the one
// that starts it; so the meter starts at its first frame, one frame interval before it.
class LevelMeterSmoother : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double smoothLevel READ smoothLevel NOTIFY smoothLevelChanged)

public:
    using QObject::QObject;

    double smoothLevel() const { return ballistics_.smoothLevel(); }

    Q_INVOKABLE void start() { ballistics_.startAtNextFrame(); }
    // `now` in seconds on the ticker's monotonic clock.
    Q_INVOKABLE void tick(double now, double peak, bool isMuted);

signals:
    void smoothLevelChanged();

private:
    LevelMeterBallistics ballistics_;
};

}  // namespace tessaphone::app
