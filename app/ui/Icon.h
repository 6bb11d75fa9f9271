#pragma once

#include <QColor>
#include <QIcon>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// A symbol of the catalog by name, drawn in one colour or a left-to-right gradient (the
// program's own "AppIcon" keeps its colours); an unknown name draws a placeholder. Its implicit size is `size` in both directions.
//
//   Icon { name: "speaker.wave.2.fill"; size: 12; color: Theme.palette.accent }
class Icon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QColor gradientEnd READ gradientEnd WRITE setGradientEnd NOTIFY gradientEndChanged)
    // The gradient runs from the top-left corner to the bottom-right one rather than left to right.
    Q_PROPERTY(bool diagonal READ diagonal WRITE setDiagonal NOTIFY diagonalChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    // Whether `name` is a known symbol whose drawing was found.
    Q_PROPERTY(bool resolved READ resolved NOTIFY nameChanged)

public:
    explicit Icon(QQuickItem* parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString& name);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    // Invalid (the default): one colour.
    QColor gradientEnd() const { return gradientEnd_; }
    void setGradientEnd(const QColor& color);
    bool diagonal() const { return diagonal_; }
    void setDiagonal(bool diagonal);
    qreal size() const { return size_; }
    void setSize(qreal size);
    bool resolved() const { return !icon_.isNull(); }

    void paint(QPainter* painter) override;

signals:
    void nameChanged();
    void colorChanged();
    void gradientEndChanged();
    void diagonalChanged();
    void sizeChanged();

private:
    QString name_;
    QIcon icon_;
    QColor color_ = QColor::fromRgbF(1, 1, 1, 0.85f);
    QColor gradientEnd_;
    bool diagonal_ = false;
    qreal size_ = 16;
};

}  // namespace tessaphone::app
