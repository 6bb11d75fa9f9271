#pragma once

#include <QColor>
#include <QVariantList>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace tessaphone::app {

// The equaliser's response curve as the row draws it: zero line, gradient fill down to it and
// gradient stroke with its shadow. The curve is frameWidth × frameHeight; the item reaches `bleed`
// further on every side so that the shadow and summed boosts beyond ±12 dB stay visible.
class ResponseCurveView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList gains READ gains WRITE setGains NOTIFY gainsChanged)
    Q_PROPERTY(double bleed READ bleed WRITE setBleed NOTIFY bleedChanged)
    Q_PROPERTY(QColor zeroLineColor MEMBER zeroLineColor_ NOTIFY colorsChanged)
    Q_PROPERTY(QColor cutColor MEMBER cutColor_ NOTIFY colorsChanged)
    Q_PROPERTY(QColor middleColor MEMBER middleColor_ NOTIFY colorsChanged)
    Q_PROPERTY(QColor boostColor MEMBER boostColor_ NOTIFY colorsChanged)
    Q_PROPERTY(int pointCount READ pointCount NOTIFY pointsChanged)

public:
    explicit ResponseCurveView(QQuickItem* parent = nullptr);

    QVariantList gains() const { return gains_; }
    void setGains(const QVariantList& gains);
    double bleed() const { return bleed_; }
    void setBleed(double bleed);
    int pointCount() const { return static_cast<int>(points_.size()); }

    // The curve's point `index` in the frame's own coordinates (for tests).
    Q_INVOKABLE QPointF pointAt(int index) const;

    void paint(QPainter* painter) override;

signals:
    void gainsChanged();
    void bleedChanged();
    void colorsChanged();
    void pointsChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void recompute();
    double frameWidth() const { return width() - 2 * bleed_; }
    double frameHeight() const { return height() - 2 * bleed_; }

    QVariantList gains_;
    double bleed_ = 0;
    QColor zeroLineColor_;
    QColor cutColor_;
    QColor middleColor_;
    QColor boostColor_;
    std::vector<QPointF> points_;
};

}  // namespace tessaphone::app
