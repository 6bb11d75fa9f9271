/*
 * Maps symbol names through a fixed table to freedesktop theme icon names or to resource SVG
 * paths, and builds icons from them. Resource drawings are kept in a process-wide cache, while
 * theme names go through QIcon::fromTheme. An unknown name is logged on its first request and
 * gives a null icon. tinted and placeholder render device-pixel images for Icon's paint, and
 * useFallbackTheme sets search paths and theme names for the theme lookups.
 */
#include "platform/Log.h"

#include "IconCatalog.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <mutex>
#include <utility>

namespace tessaphone::app {

namespace {

// A function-local static, built on first use.
const platform::Log& iconLog() {
    static const platform::Log log("icons");
    return log;
}

// Symbol name → freedesktop icon name, or ":/…" for our own drawings where no theme icon fits.
const QHash<QString, QString>& table() {
    // Entries under this prefix start with ':', which is how icon() tells resource drawings from
    // theme names.
    static const QString own = QStringLiteral(":/qt/qml/Tessaphone/Ui/icons/");
    // Built once, on the first call. Several symbols share a source: four waveform names all draw
    // waveform.svg.
    static const QHash<QString, QString> entries = {
        {"app.fill", "application-x-executable-symbolic"},
        {"arrow.left.and.right", "object-flip-horizontal-symbolic"},
        {"arrow.right", "go-next-symbolic"},
        {"arrow.right.circle", "go-jump-symbolic"},
        {"arrow.triangle.2.circlepath", "view-refresh-symbolic"},
        {"arrow.triangle.branch", "send-to-symbolic"},
        {"bolt.circle", "thunderbolt-symbolic"},
        {"bolt.circle.fill", "thunderbolt-symbolic"},
        {"checkmark", "object-select-symbolic"},
        {"checkmark.circle.fill", "emblem-ok-symbolic"},
        {"chevron.down", "go-down-symbolic"},
        {"chevron.right", "go-next-symbolic"},
        {"chevron.up", "go-up-symbolic"},
        {"chevron.up.chevron.down", own + "chevron-up-down.svg"},
        {"circle", own + "circle.svg"},
        {"dial.low", own + "dial.svg"},
        {"envelope.badge.fill", "mail-send-symbolic"},
        {"equal.circle", own + "equal-circle.svg"},
        {"exclamationmark.triangle.fill", "dialog-warning-symbolic"},
        {"film", "video-x-generic-symbolic"},
        {"folder.badge.gearshape", "document-open-symbolic"},
        {"folder.fill", "folder-symbolic"},
        {"gamecontroller", "input-gaming-symbolic"},
        {"gauge.with.dots.needle.33percent", "power-profile-balanced-symbolic"},
        {"gear", "emblem-system-symbolic"},
        {"headphones", "audio-headphones-symbolic"},
        {"hifispeaker.2.fill", "audio-speakers-symbolic"},
        {"hifispeaker.fill", "audio-speakers-symbolic"},
        {"info.circle", "dialog-information-symbolic"},
        {"laptopcomputer", "computer-symbolic"},
        {"line.3.horizontal.decrease", "view-sort-descending-symbolic"},
        {"lock.shield.fill", "security-high-symbolic"},
        {"menubar.arrow.up.rectangle", "go-top-symbolic"},
        {"mic", "audio-input-microphone-symbolic"},
        {"moon", "weather-clear-night-symbolic"},
        {"music.note", "audio-x-generic-symbolic"},
        {"music.note.list", "folder-music-symbolic"},
        {"paintbrush.fill", "applications-graphics-symbolic"},
        {"pencil", "document-edit-symbolic"},
        {"person.2", "system-users-symbolic"},
        {"plus.circle.fill", "list-add-symbolic"},
        {"point.3.connected.trianglepath.dotted", "network-workgroup-symbolic"},
        {"record.circle", "media-record-symbolic"},
        {"shield.checkered", "security-medium-symbolic"},
        {"sidebar.right", "sidebar-show-right-symbolic"},
        {"slider.horizontal.3", own + "sliders-horizontal.svg"},
        {"slider.horizontal.below.square.and.square.filled", own + "sliders-horizontal.svg"},
        {"slider.vertical.3", own + "sliders-vertical.svg"},
        {"sparkles", own + "sparkles.svg"},
        {"speaker.fill", "audio-volume-low-symbolic"},
        {"speaker.slash", "audio-volume-muted-symbolic"},
        {"speaker.slash.fill", "audio-volume-muted-symbolic"},
        {"speaker.wave.1.fill", "audio-volume-low-symbolic"},
        {"speaker.wave.2.fill", "audio-volume-medium-symbolic"},
        {"speaker.wave.3", "audio-volume-high-symbolic"},
        {"speaker.wave.3.fill", "audio-volume-high-symbolic"},
        {"square.stack.3d.up", "view-paged-symbolic"},
        {"square.stack.3d.up.fill", "view-paged-symbolic"},
        {"stop.circle.fill", "media-playback-stop-symbolic"},
        {"sun.max", "weather-clear-symbolic"},
        {"trash", "user-trash-symbolic"},
        {"wand.and.stars", "starred-symbolic"},
        {"waveform.badge.minus", own + "waveform.svg"},
        {"waveform.circle", own + "waveform.svg"},
        {"waveform.circle.fill", own + "waveform.svg"},
        {"waveform.path", own + "waveform.svg"},
        {"xmark", "window-close-symbolic"},
        {"AppIcon", own + "AppIcon.svg"},
    };
    return entries;
}

}  // namespace

QStringList IconCatalog::symbolNames() {
    // A QHash gives its keys in no fixed order; sorting makes the list stable.
    QStringList names = table().keys();
    names.sort();
    return names;
}

// An unknown symbol yields an empty string, which icon() takes as unknown.
QString IconCatalog::source(const QString& symbol) { return table().value(symbol); }

QIcon IconCatalog::icon(const QString& symbol) {
    const QString from = source(symbol);
    if (from.isEmpty()) {
        // Holds each unknown name after its first request, so later requests return the null icon
        // without logging again.
        static QSet<QString> reported;
        if (!reported.contains(symbol)) {
            reported.insert(symbol);
            iconLog().error("Unknown icon name: %s", symbol.toUtf8().constData());
        }
        return {};
    }
    if (from.startsWith(':')) {
        // One icon per drawing, shared by every item that shows it: the icon engine caches what
        // it renders in the global pixmap cache under its own identity, so an icon made anew for
        // each item (each row of each application that comes and goes) would fill that cache
        // with pixmaps nobody asks for again. Never destroyed: its engine comes from a plugin
        // that may be gone by the time static objects are torn down. Items paint on the render
        // thread too.
        static auto& drawings = *new QHash<QString, QIcon>();
        static std::mutex drawingsMutex;
        // Held across both find and insert, so two threads asking for the same drawing make only
        // one icon.
        const std::lock_guard lock(drawingsMutex);
        auto drawing = drawings.find(from);
        if (drawing == drawings.end()) drawing = drawings.insert(from, QIcon(from));
        return *drawing;
    }
    // Theme icons are shared by name already (the theme's own icon cache).
    return QIcon::fromTheme(from);
}

bool IconCatalog::keepsColours(const QString& symbol) { return symbol == QStringLiteral("AppIcon"); }

QIcon IconCatalog::appIcon() { return icon(QStringLiteral("AppIcon")); }

QImage IconCatalog::tinted(const QIcon& icon, QSize size, const QColor& color, const QColor& gradientEnd, bool diagonal) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // An empty size returns the empty transparent image without painting on it.
    if (size.isEmpty()) return image;
    QPainter painter(&image);
    icon.paint(&painter, QRect(QPoint(0, 0), size));
    // SourceIn keeps the fill only where the icon has coverage: a pixel at 40% alpha becomes the
    // fill colour at 40% of its alpha, so the icon's own colours are replaced and its shape is
    // kept.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // An invalid end colour (the default QColor) means one flat colour.
    if (gradientEnd.isValid()) {
        // The end point is (width, 0) for a horizontal gradient and (width, height) for a diagonal
        // one.
        QLinearGradient gradient(0, 0, size.width(), diagonal ? size.height() : 0);
        gradient.setColorAt(0, color);
        gradient.setColorAt(1, gradientEnd);
        painter.fillRect(image.rect(), gradient);
    } else {
        painter.fillRect(image.rect(), color);
    }
    return image;
}

QImage IconCatalog::placeholder(QSize size, const QColor& color) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (size.isEmpty()) return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(size.width(), size.height());
    // The line is a twelfth of the shorter side and at least 1: a 24-pixel side gives 2, an
    // 8-pixel side gives 1.
    const qreal line = std::max<qreal>(1, side / 12);
    // Inset by half a line, so the stroke stays inside the image.
    QRectF box(line / 2, line / 2, size.width() - line, size.height() - line);
    painter.setPen(QPen(color, line, Qt::DashLine));
    painter.drawRoundedRect(box, side / 5, side / 5);
    QFont font = painter.font();
    // The question mark is 60% of the side and at least 1 pixel: a 24-pixel side gives a 14-pixel
    // font.
    font.setPixelSize(std::max(1, static_cast<int>(side * 0.6)));
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
    return image;
}

void IconCatalog::useFallbackTheme() {
    // Platforms without a desktop theme (offscreen, a bare X server) name no theme and search no
    // icon folder: give them the freedesktop folders and the default theme, behind which
    // the fallback is looked up.
    QStringList paths = QIcon::themeSearchPaths();
    // XDG_DATA_DIRS is colon-separated, and empty entries are dropped.
    QStringList dataDirs = qEnvironmentVariable("XDG_DATA_DIRS").split(':', Qt::SkipEmptyParts);
    // The freedesktop defaults apply when the variable is unset or holds no entries.
    if (dataDirs.isEmpty()) dataDirs = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    for (const QString& dir : dataDirs) {
        const QString icons = dir + QStringLiteral("/icons");
        // Appended after the existing paths and only when not already present, so those paths are
        // searched first.
        if (!paths.contains(icons)) paths << icons;
    }
    QIcon::setThemeSearchPaths(paths);
    // Set only when no theme is named, so a theme the user already has stays in place.
    if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("hicolor"));
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

}  // namespace tessaphone::app
