#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tessaphone::app {

// Where the popover window goes: next to the tray icon, on the side away from the panel the icon
// sits in (below an icon at the top of the screen, above one at the bottom, beside one at the left
// or right), centred on the icon along that panel, and always wholly inside the screen's
// available area. Without an icon geometry (many trays do not tell it) the pointer stands for it.
struct PopoverPlacement {
    // Gap between the icon and the window.
    static constexpr int gap = 4;

    // The top-left corner for a window of `size`. `icon` may be empty; `available` is the
    // available geometry of the screen that holds the icon (or the pointer).
    static QPoint place(const QRect& icon, const QPoint& pointer, const QRect& available, const QSize& size);
};

}  // namespace tessaphone::app
