#pragma once

#include <QIcon>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// Another application's icon stretched over the item and clipped to a rounded rectangle. It is
// loaded as ApplicationIcon loads it (an image only, never a URL); `found` is false when the
// source gives none, and nothing is drawn then.
class RoundedAppIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool found READ found NOTIFY sourceChanged)
    Q_PROPERTY(double radius MEMBER radius_ NOTIFY radiusChanged)

public:
    explicit RoundedAppIcon(QQuickItem* parent = nullptr);

    QString source() const { return source_; }
    void setSource(const QString& source);
    bool found() const { return !icon_.isNull(); }

    void paint(QPainter* painter) override;

signals:
    void sourceChanged();
    void radiusChanged();

private:
    QString source_;
    QIcon icon_;
    double radius_ = 6;
};

}  // namespace tessaphone::app
