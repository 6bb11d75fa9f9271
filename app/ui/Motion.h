#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tessaphone::app {

// Every animation of the views takes its duration and easing from here, so that tests can set
// all of them to zero. A spring of the original design becomes an animation whose duration is
// the spring's response; a well damped spring (damping ≥ 0.8) eases out, a bouncy one overshoots.
//
//   Behavior on height { NumberAnimation { duration: Motion.duration(0.3); easing.type: Motion.easing(0.8) } }
class Motion final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool zero READ zero WRITE setZero NOTIFY zeroChanged)

public:
    static Motion& shared();
    static Motion* create(QQmlEngine*, QJSEngine*);

    // While set, every duration is 0: animations end at once (tests).
    bool zero() const { return zero_; }
    void setZero(bool zero);

    // Milliseconds for a spring with `response` seconds.
    Q_INVOKABLE int duration(double response) const;
    // The easing type (QEasingCurve::Type) for a spring with `damping` (damping fraction).
    Q_INVOKABLE int easing(double damping) const;

signals:
    void zeroChanged();

private:
    Motion() = default;
    bool zero_ = false;
};

}  // namespace tessaphone::app
