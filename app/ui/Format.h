#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tessaphone::app {

// Number read-outs, formatted as C's printf formats them in the C locale, whatever the user's
// locale: a point as decimal separator, no grouping, negative zero keeps its sign. QML knows the
// singleton as Format; C++ calls the static functions.
class Format final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // One printf conversion of `value` inside `format`: %d, %i and %lld take the value truncated
    // toward zero, %f, %e and %g take it as it is; flags, width, precision and %% as in printf.
    // A format with no conversion or with more than one gives an empty string.
    static QString printf(const QString& format, double value);
    // A fraction as a whole percentage: trunc(value × 100 + 0.001), so that 0.53 gives 53
    // although 0.53 × 100 is a hair below 53 in floating point.
    static int percent(double value);
    // Seconds truncated toward zero, as "%d:%02d" of minutes and seconds (75.9 gives "1:15").
    static QString duration(double seconds);
    // The read-out of a linear gain: "%+.1f dB" of 20·log10(gain), or "-∞ dB" when the gain (as
    // the single-precision value the controller stores) is below 0.005.
    static QString gain(double gain);

    Q_INVOKABLE QString format(const QString& format, double value) const { return printf(format, value); }
    Q_INVOKABLE int percentOf(double value) const { return percent(value); }
    Q_INVOKABLE QString durationOf(double seconds) const { return duration(seconds); }
    Q_INVOKABLE QString gainOf(double value) const { return gain(value); }
};

}  // namespace tessaphone::app
