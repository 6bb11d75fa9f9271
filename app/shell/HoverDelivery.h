#pragma once

class QQuickWindow;

namespace tessaphone::app {

// Hover reaches a window's items when the pointer moves, not at every frame. Qt Quick otherwise
// sends a synthetic hover at the pointer's last place after every frame in which some item
// changed, so that while meters move under a resting pointer every hover-enabled item under it
// is visited 60 times a second for nothing. The price: an item that slides under a resting
// pointer (a scrolled list) shows its hover at the pointer's next move.
class HoverDelivery {
public:
    static void onPointerMovesOnly(QQuickWindow& window);
};

}  // namespace tessaphone::app
