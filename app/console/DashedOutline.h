#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// A rounded rectangle outlined with a dashed line of `color`, `lineWidth` wide, just inside the
// item's bounds: the strip's keyboard focus, which must not read as the selected strip's solid
// border. Painted once per size or colour.
class DashedOutline : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY outlineChanged)
    Q_PROPERTY(double radius MEMBER radius_ NOTIFY outlineChanged)
    Q_PROPERTY(double lineWidth MEMBER lineWidth_ NOTIFY outlineChanged)

public:
    explicit DashedOutline(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

signals:
    void outlineChanged();

private:
    QColor color_;
    double radius_ = 0;
    double lineWidth_ = 1.5;
};

}  // namespace tessaphone::app
