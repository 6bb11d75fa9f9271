#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// The equaliser's response curve across the whole item: the line in `accent`, 2 wide, over the
// area between it and the 0 dB line, tinted `accent` from 0.15 at the top to 0.02 at the bottom.
// Painted once into a picture whenever an input or the size changes; the window's other frames
// only show that picture, and the picture is clipped like any other item's (a shape node is not,
// under the software renderer, once it lies wholly outside the views that clip it).
class EQResponseCurve : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList gains MEMBER gains_ NOTIFY curveChanged)
    Q_PROPERTY(QVariantList frequencies MEMBER frequencies_ NOTIFY curveChanged)
    Q_PROPERTY(int numPoints MEMBER numPoints_ NOTIFY curveChanged)
    Q_PROPERTY(double minFreq MEMBER minFreq_ NOTIFY curveChanged)
    Q_PROPERTY(double maxFreq MEMBER maxFreq_ NOTIFY curveChanged)
    Q_PROPERTY(double minDB MEMBER minDB_ NOTIFY curveChanged)
    Q_PROPERTY(double maxDB MEMBER maxDB_ NOTIFY curveChanged)
    Q_PROPERTY(QColor accent MEMBER accent_ NOTIFY curveChanged)

public:
    explicit EQResponseCurve(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

signals:
    void curveChanged();

private:
    QVariantList gains_;
    QVariantList frequencies_;
    int numPoints_ = 200;
    double minFreq_ = 20;
    double maxFreq_ = 20000;
    double minDB_ = -14;
    double maxDB_ = 14;
    QColor accent_;
};

}  // namespace tessaphone::app
