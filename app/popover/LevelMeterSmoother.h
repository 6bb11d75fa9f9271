#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "LevelMeterBallistics.h"

namespace tessaphone::app {

// The row meter's smoothing for QML: the view starts it when the meter comes on screen and ticks
// it from the shared frame ticker with the monotonic time and the latest peak.
class LevelMeterSmoother : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double smoothLevel READ smoothLevel NOTIFY smoothLevelChanged)

public:
    using QObject::QObject;

    double smoothLevel() const { return ballistics_.smoothLevel(); }

    // `now` in seconds on a monotonic clock.
    Q_INVOKABLE void start(double now) { ballistics_.start(now); }
    Q_INVOKABLE void tick(double now, double peak, bool isMuted);

signals:
    void smoothLevelChanged();

private:
    LevelMeterBallistics ballistics_;
};

}  // namespace tessaphone::app
