#pragma once

#include <QIcon>
#include <QImage>

namespace tessaphone::app {

// The tray's speaker symbol: white inside a dark outline, so that it reads on a dark panel and on
// a light one alike (panels that take the icon as a mask keep its shape).
class TrayIcon {
public:
    static QIcon icon();
    // The symbol on a transparent square of `size` pixels.
    static QImage image(int size);
};

}  // namespace tessaphone::app
