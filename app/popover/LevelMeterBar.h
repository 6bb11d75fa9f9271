#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// The row meter's bar, painted as one layer: track, and above the silence level a gradient fill
// with its glow, a gloss and a glowing tip. The bar is barWidth × barHeight; the item reaches
// `bleed` further on every side so that the glows are not cut off.
class LevelMeterBar : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double level READ level WRITE setLevel NOTIFY levelChanged)
    Q_PROPERTY(bool muted MEMBER muted_ NOTIFY appearanceChanged)
    Q_PROPERTY(bool recording MEMBER recording_ NOTIFY appearanceChanged)
    Q_PROPERTY(double bleed MEMBER bleed_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor lowColor MEMBER lowColor_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor middleColor MEMBER middleColor_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor highColor MEMBER highColor_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor amberColor MEMBER amberColor_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor recordingColor MEMBER recordingColor_ NOTIFY appearanceChanged)
    Q_PROPERTY(bool showsFill READ showsFill NOTIFY levelChanged)
    Q_PROPERTY(QColor tipColor READ tipColor NOTIFY levelChanged)

public:
    explicit LevelMeterBar(QQuickItem* parent = nullptr);

    double level() const { return level_; }
    void setLevel(double level);
    bool showsFill() const;
    QColor tipColor() const;

    void paint(QPainter* painter) override;

signals:
    void levelChanged();
    void appearanceChanged();

private:
    double level_ = 0;
    bool muted_ = false;
    bool recording_ = false;
    double bleed_ = 0;
    QColor lowColor_;
    QColor middleColor_;
    QColor highColor_;
    QColor amberColor_;
    QColor recordingColor_;
};

}  // namespace tessaphone::app
