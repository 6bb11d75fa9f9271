#pragma once

#include "ChannelReadouts.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QQuickPaintedItem>
#include <QStaticText>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// The read-out under a strip's meter, worked out and drawn in C++ at each level tick: its text and
// colour change (and it is drawn again) only when what it shows changes, and each text it has
// shown is laid out once and kept, so that a tick lays nothing out again. The colour follows the
// theme. Plain text, at its implicit size.
class LevelReadout : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY levelChanged)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY mutedChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QColor color READ color NOTIFY colorChanged)

public:
    explicit LevelReadout(QQuickItem* parent = nullptr);

    double level() const { return level_; }
    void setLevel(double level);
    bool muted() const { return muted_; }
    void setMuted(bool muted);
    QFont font() const { return font_; }
    void setFont(const QFont& font);
    QString text() const { return text_; }
    QColor color() const { return color_; }

    void paint(QPainter* painter) override;

signals:
    void levelChanged();
    void mutedChanged();
    void fontChanged();
    void textChanged();
    void colorChanged();

private:
    // Shows the read-out of the level and mute state as they are now, if it differs.
    void show(bool themeChanged);
    // The laid-out text, made the first time it is shown in this font.
    const QStaticText& laidOut(const QString& text);

    double level_ = 0;
    bool muted_ = false;
    QFont font_;
    readouts::MeterLevelKey shown_;
    QString tone_;
    double opacity_ = 1;
    QString text_;
    QColor color_;
    // At most a hundred-odd texts: "MUTE", "-∞ dB" and one per decibel.
    QHash<QString, QStaticText> layouts_;
};

}  // namespace tessaphone::app
