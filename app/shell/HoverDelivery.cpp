#include "HoverDelivery.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QWheelEvent>
// Qt offers no public switch for the per-frame hover; its own tests turn it off through this one.
#include <private/qquickdeliveryagent_p_p.h>
#include <private/qquickflickable_p.h>
#include <private/qquickwindow_p.h>

namespace tessaphone::app {

void HoverDelivery::onPointerMovesOnly(QQuickWindow& window) {
    QQuickWindowPrivate::get(&window)->deliveryAgentPrivate()->frameSynchronousHoverEnabled = false;
    window.installEventFilter(new HoverDelivery(window));
}

HoverDelivery::HoverDelivery(QQuickWindow& window) : QObject(&window), window_(window) {}

bool HoverDelivery::eventFilter(QObject*, QEvent* event) {
    // A list starts to move by the wheel or by a drag, which starts with a press.
    if (event->type() == QEvent::Wheel) {
        const QPointF at = static_cast<QWheelEvent*>(event)->position();
        watchListsAt(at);
        // A hover handler takes the wheel's place as hover, which Qt Quick does not note as such
        // and so never takes back: hover there first, so that the row is noted and loses its
        // hover once it has moved away.
        hoverAt(at);
    } else if (event->type() == QEvent::MouseButtonPress) {
        watchListsAt(static_cast<QMouseEvent*>(event)->scenePosition());
    }
    return false;
}

void HoverDelivery::watchListsAt(QPointF scenePos) {
    QQuickItem* item = window_.contentItem();
    for (QQuickItem* child = item; child;) {
        item = child;
        const QPointF local = item->mapFromScene(scenePos);
        child = item->childAt(local.x(), local.y());
    }
    for (; item; item = item->parentItem())
        if (auto* list = qobject_cast<QQuickFlickable*>(item))
            connect(list, &QQuickFlickable::movementEnded, this, &HoverDelivery::hoverAtPointer, Qt::UniqueConnection);
}

void HoverDelivery::hoverAtPointer() {
    // Not before the pointer has been over the window.
    const QPointF pointer = QQuickWindowPrivate::get(&window_)->deliveryAgentPrivate()->lastMousePosition;
    if (!pointer.isNull()) hoverAt(pointer);
}

void HoverDelivery::hoverAt(QPointF scenePos) {
    // As Qt Quick's own per-frame hover: not while something holds the pointer.
    if (window_.mouseGrabberItem()) return;
    QQuickDeliveryAgentPrivate* agent = QQuickWindowPrivate::get(&window_)->deliveryAgentPrivate();
    QQuickDeliveryAgent* delivering = QQuickDeliveryAgentPrivate::currentEventDeliveryAgent;
    QQuickDeliveryAgentPrivate::currentEventDeliveryAgent = QQuickWindowPrivate::get(&window_)->deliveryAgent;
    agent->deliverHoverEvent(scenePos, scenePos, QGuiApplication::keyboardModifiers(), 0);
    QQuickDeliveryAgentPrivate::currentEventDeliveryAgent = delivering;
}

}  // namespace tessaphone::app
