#pragma once

#include <QObject>
#include <QPointF>

class QQuickWindow;

namespace tessaphone::app {

// Hover reaches a window's items when the pointer moves, not at every frame. Qt Quick otherwise
// sends a synthetic hover at the pointer's last place after every frame in which some item
// changed, so that while meters move under a resting pointer every hover-enabled item under it
// is visited 60 times a second for nothing. A list that scrolls under a resting pointer (the
// wheel, or a flick that glides on) gets one hover at the pointer when it stops moving (and each
// turn of the wheel one before it moves the list), so that the rows that slid away lose their
// hover and the one that came under the pointer shows it.
class HoverDelivery final : public QObject {
public:
    static void onPointerMovesOnly(QQuickWindow& window);

private:
    explicit HoverDelivery(QQuickWindow& window);

    bool eventFilter(QObject* watched, QEvent* event) override;
    // The lists under `scenePos` hover again when they stop moving.
    void watchListsAt(QPointF scenePos);
    void hoverAtPointer();
    void hoverAt(QPointF scenePos);

    QQuickWindow& window_;
};

}  // namespace tessaphone::app
