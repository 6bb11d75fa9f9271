#pragma once

#include "ChannelReadouts.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// The read-out under a strip's meter, worked out in C++ at each level tick: its text and colour
// change (and are announced) only when what it shows changes, so that a tick whose peak reads
// out as before makes no text and lays nothing out again. The colour follows the theme.
class LevelReadout : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY levelChanged)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY mutedChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QColor color READ color NOTIFY colorChanged)

public:
    explicit LevelReadout(QObject* parent = nullptr);

    double level() const { return level_; }
    void setLevel(double level);
    bool muted() const { return muted_; }
    void setMuted(bool muted);
    QString text() const { return text_; }
    QColor color() const { return color_; }

signals:
    void levelChanged();
    void mutedChanged();
    void textChanged();
    void colorChanged();

private:
    // Shows the read-out of the level and mute state as they are now, if it differs.
    void show(bool themeChanged);

    double level_ = 0;
    bool muted_ = false;
    readouts::MeterLevelKey shown_;
    QString tone_;
    double opacity_ = 1;
    QString text_;
    QColor color_;
};

}  // namespace tessaphone::app
