#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// The program's own icon cut to a rounded square of `cornerRadius`, casting a soft shadow of
// `shadowOpacity` blurred over `shadowRadius` and moved `shadowOffset` down. The icon fills the
// item less `margin` on every side, where the shadow is drawn. Painted with QPainter, so that it
// looks the same with every Qt Quick renderer (shader effects draw nothing in the software one).
class ShadowedAppIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(qreal margin MEMBER margin_ NOTIFY styleChanged)
    Q_PROPERTY(qreal cornerRadius MEMBER cornerRadius_ NOTIFY styleChanged)
    Q_PROPERTY(qreal shadowOpacity MEMBER shadowOpacity_ NOTIFY styleChanged)
    Q_PROPERTY(qreal shadowRadius MEMBER shadowRadius_ NOTIFY styleChanged)
    Q_PROPERTY(qreal shadowOffset MEMBER shadowOffset_ NOTIFY styleChanged)

public:
    explicit ShadowedAppIcon(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    // `image` with its alpha channel blurred over `radius` pixels (three box passes each way).
    static QImage blurredAlpha(const QImage& image, int radius);

signals:
    void styleChanged();

private:
    qreal margin_ = 0;
    qreal cornerRadius_ = 18;
    qreal shadowOpacity_ = 0.3;
    qreal shadowRadius_ = 12;
    qreal shadowOffset_ = 4;
};

}  // namespace tessaphone::app
