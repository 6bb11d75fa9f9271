#pragma once

#include <QIcon>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// Another application's icon, as its desktop entry names it: an icon-theme name or an absolute
// file path. It is only ever loaded as an image (no URL, no resource, nothing else is followed);
// anything that gives no image draws the generic application symbol.
class ApplicationIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool found READ found NOTIFY sourceChanged)

public:
    explicit ApplicationIcon(QQuickItem* parent = nullptr);

    QString source() const { return source_; }
    void setSource(const QString& source);
    bool found() const { return !icon_.isNull(); }

    // The icon that `source` names, or a null icon.
    static QIcon load(const QString& source);

    void paint(QPainter* painter) override;

signals:
    void sourceChanged();

private:
    QString source_;
    QIcon icon_;
};

}  // namespace tessaphone::app
