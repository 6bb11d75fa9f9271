#include "DarkAppearance.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQuickStyle>

namespace tessaphone::app {

void useDarkAppearance() {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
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
    palette.setColor(QPalette::Dark, QColor::fromRgbF(0.07f, 0.07f, 0.08f));
    palette.setColor(QPalette::Light, QColor::fromRgbF(0.35f, 0.35f, 0.36f));
    palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor::fromRgbF(1, 1, 1, 0.3f));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor::fromRgbF(1, 1, 1, 0.3f));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor::fromRgbF(1, 1, 1, 0.3f));
    QGuiApplication::setPalette(palette);
}

}  // namespace tessaphone::app
