#pragma once

#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

namespace tessaphone::app {

// The program's symbols by the names the views use ("speaker.wave.2.fill"), each drawn by a
// freedesktop icon of the current theme (Adwaita as the fallback theme) or by one of our own SVGs.
class IconCatalog {
public:
    // Every symbol name the catalog knows.
    static QStringList symbolNames();
    // The freedesktop icon name or the resource path (":/…svg") that draws `symbol`; empty when
    // the symbol is unknown.
    static QString source(const QString& symbol);
    // The icon of `symbol`; a null icon when the symbol is unknown or its source cannot be found.
    // An unknown symbol is logged once per name.
    static QIcon icon(const QString& symbol);
    // Whether `symbol` is drawn in its own colours rather than tinted (the program's icon).
    static bool keepsColours(const QString& symbol);
    // The program's own icon ("AppIcon"), also the icon of its windows.
    static QIcon appIcon();

    // `icon` at `size` device pixels, its shape filled with `color`, or with a gradient from `color`
    // to `gradientEnd` when that is valid: left to right, or top-left to bottom-right when `diagonal`.
    static QImage tinted(const QIcon& icon, QSize size, const QColor& color, const QColor& gradientEnd = QColor(),
                         bool diagonal = false);
    // What stands for an icon that cannot be drawn: a rounded outline with a question mark.
    static QImage placeholder(QSize size, const QColor& color);

    // Puts Adwaita behind the user's icon theme, and makes sure the freedesktop icon folders are
    // searched (call once the application object exists).
    static void useFallbackTheme();
};

}  // namespace tessaphone::app
