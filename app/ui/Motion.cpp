/*
 * A single Motion object serves C++ and every QML engine, so one zero flag governs every animation
 * duration.
 */
#include "Motion.h"

#include <QQmlEngine>

#include <cmath>

namespace tessaphone::app {

Motion& Motion::shared() {
    static Motion* motion = new Motion();
    return *motion;
}

Motion* Motion::create(QQmlEngine*, QJSEngine*) {
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

void Motion::setZero(bool zero) {
    if (zero_ == zero) return;
    zero_ = zero;
    emit zeroChanged();
}

int Motion::duration(double response) const {
    // The negated test also sends a NaN response to 0; a response of 0.3 seconds rounds to 300 ms.
    if (zero_ || !(response > 0)) return 0;
    return static_cast<int>(std::lround(response * 1000.0));
}

int Motion::easing(double damping) const { return damping >= 0.8 ? QEasingCurve::OutCubic : QEasingCurve::OutBack; }

}  // namespace tessaphone::app
