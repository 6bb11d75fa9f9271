#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// A rounded plate with a translucent fill, a hairline outline in a left-to-right gradient and a
// soft shadow 1 below. The plate is the item's rect less `bleed` on every side (room for the
// shadow).
class CardPlate : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double radius MEMBER radius_ NOTIFY appearanceChanged)
    Q_PROPERTY(double bleed MEMBER bleed_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor fillColor MEMBER fillColor_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor strokeStart MEMBER strokeStart_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor strokeEnd MEMBER strokeEnd_ NOTIFY appearanceChanged)
    Q_PROPERTY(double strokeWidth MEMBER strokeWidth_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor shadowColor MEMBER shadowColor_ NOTIFY appearanceChanged)
    Q_PROPERTY(double shadowRadius MEMBER shadowRadius_ NOTIFY appearanceChanged)

public:
    explicit CardPlate(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

signals:
    void appearanceChanged();

private:
    double radius_ = 6;
    double bleed_ = 4;
    QColor fillColor_;
    QColor strokeStart_;
    QColor strokeEnd_;
    double strokeWidth_ = 0.5;
    QColor shadowColor_ = QColor::fromRgbF(0, 0, 0, 0.08f);
    double shadowRadius_ = 3;
};

}  // namespace tessaphone::app
