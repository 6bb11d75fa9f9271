#include "HoverDelivery.h"

#include <QQuickWindow>
// Qt offers no public switch for the per-frame hover; its own tests turn it off through this one.
#include <private/qquickdeliveryagent_p_p.h>
#include <private/qquickwindow_p.h>

namespace tessaphone::app {

void HoverDelivery::onPointerMovesOnly(QQuickWindow& window) {
    QQuickWindowPrivate::get(&window)->deliveryAgentPrivate()->frameSynchronousHoverEnabled = false;
}

}  // namespace tessaphone::app
