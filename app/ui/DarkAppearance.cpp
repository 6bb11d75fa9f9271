/*
 * Builds one dark palette and applies it in two places: useDarkAppearance makes it the application
 * palette under the Basic Qt Quick style, and an application-wide event filter copies its active
 * colours into each Qt Quick window's own palette object the first time that window is shown. The
 * filter is created once, owned by the application object, and never stops an event.
 */
#include "DarkAppearance.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQuickStyle>
#include <QQuickWindow>

namespace tessaphone::app {

namespace {

QPalette darkPalette() {
    QPalette palette;
    const QColor window = QColor::fromRgbF(0.11f, 0.11f, 0.12f);
    const QColor base = QColor::fromRgbF(0.16f, 0.16f, 0.17f);
    const QColor text = QColor::fromRgbF(1, 1, 1, 0.85f);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, base);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, QColor::fromRgbF(0.2f, 0.2f, 0.21f));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgbF(1, 1, 1, 0.35f));
    palette.setColor(QPalette::Mid, QColor::fromRgbF(0.3f, 0.3f, 0.31f));
    palette.setColor(QPalette::Midlight, QColor::fromRgbF(0.33f, 0.33f, 0.34f));
    palette.setColor(QPalette::Dark, QColor::fromRgbF(0.07f, 0.07f, 0.08f));
    palette.setColor(QPalette::Light, QColor::fromRgbF(0.35f, 0.35f, 0.36f));
    palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // These come after the role-wide calls above, which write every colour group: in the other
    // order those calls would overwrite the dimmed disabled colours.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor::fromRgbF(1, 1, 1, 0.3f));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor::fromRgbF(1, 1, 1, 0.3f));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor::fromRgbF(1, 1, 1, 0.3f));
    return palette;
}

// Pop-ups (tooltips, menus) do not take the application's palette: they start from the style's
// light one and take only the colours their window sets itself. So every Qt Quick window, as it
// is first shown, sets the roles pop-ups draw with.
class PopupPalette final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the first Show of a QQuickWindow matters; every other event and object passes
        // through untouched.
        if (event->type() != QEvent::Show) return false;
        auto* window = qobject_cast<QQuickWindow*>(watched);
        if (!window || window->property(appliedKey).toBool()) return false;
        // The window is marked before its palette is looked up, so a window without a palette
        // object is not inspected again at its next showing.
        window->setProperty(appliedKey, true);
        // The window's palette property holds an object whose colours are set by role name, the
        // names in the table below.
        auto* palette = window->property("palette").value<QObject*>();
        if (!palette) return false;
        const QPalette dark = darkPalette();
        static constexpr std::pair<const char*, QPalette::ColorRole> roles[] = {
            {"window", QPalette::Window},
            {"windowText", QPalette::WindowText},
            {"base", QPalette::Base},
            {"alternateBase", QPalette::AlternateBase},
            {"text", QPalette::Text},
            {"button", QPalette::Button},
            {"buttonText", QPalette::ButtonText},
            {"toolTipBase", QPalette::ToolTipBase},
            {"toolTipText", QPalette::ToolTipText},
            {"placeholderText", QPalette::PlaceholderText},
            {"mid", QPalette::Mid},
            {"midlight", QPalette::Midlight},
            {"dark", QPalette::Dark},
            {"light", QPalette::Light},
            {"highlight", QPalette::Highlight},
            {"highlightedText", QPalette::HighlightedText},
        };
        // Only the Active group's colours are copied, so darkPalette's dimmed Disabled colours do
        // not reach the pop-ups.
        for (const auto& [name, role] : roles) palette->setProperty(name, dark.color(QPalette::Active, role));
        return false;
    }

private:
    static constexpr const char* appliedKey = "tessaphoneDarkPopups";
};

}  // namespace

void useDarkAppearance() {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QGuiApplication::setPalette(darkPalette());
    // The static initialiser runs once, so a second call adds no second filter.
    static PopupPalette* const popups = [] {
        auto* filter = new PopupPalette(QGuiApplication::instance());
        QGuiApplication::instance()->installEventFilter(filter);
        return filter;
    }();
    (void)popups;
}

}  // namespace tessaphone::app
