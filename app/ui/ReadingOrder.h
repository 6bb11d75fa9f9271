#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// Keeps the child items of `container` in reading order: top to bottom, and left to right
// among those at the same height. Tab follows the order of an item's children, and a list view
// adds its rows in the order it builds them (the rows nearest the last scroll position first, a
// rebuilt row last), so without this Tab would jump about the list.
//
//   ReadingOrder { container: list.contentItem }
class ReadingOrder : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickItem* container READ container WRITE setContainer NOTIFY containerChanged)

public:
    explicit ReadingOrder(QObject* parent = nullptr);

    QQuickItem* container() const { return container_; }
    void setContainer(QQuickItem* container);

    // Whether `a` is read before `b`, by their positions in one parent.
    static bool readBefore(QPointF a, QPointF b);

signals:
    void containerChanged();

private:
    void watchChildren();
    // Sorts the children when any two of them are out of order: at once, so that a key pressed
    // right after a row is built or moved already follows the new order.
    void sort();

    QPointer<QQuickItem> container_;
    QList<QPointer<QQuickItem>> watched_;
};

}  // namespace tessaphone::app
