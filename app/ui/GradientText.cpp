/*
 * Paints one line of text whose pen is a horizontal gradient. Text and font setters recompute the
 * implicit size from font metrics, while colour setters only repaint.
 */
#include "GradientText.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>

namespace tessaphone::app {

GradientText::GradientText(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    updateImplicitSize();
}

void GradientText::setText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    updateImplicitSize();
    update();
    emit textChanged();
}

void GradientText::setFont(const QFont& font) {
    if (font_ == font) return;
    font_ = font;
    updateImplicitSize();
    update();
    emit fontChanged();
}

void GradientText::setStartColor(const QColor& color) {
    if (start_ == color) return;
    start_ = color;
    update();
    emit colorsChanged();
}

void GradientText::setEndColor(const QColor& color) {
    if (end_ == color) return;
    end_ = color;
    update();
    emit colorsChanged();
}

void GradientText::updateImplicitSize() {
    const QFontMetricsF metrics(font_);
    // Rounded up so that a fractional advance is not clipped: an advance of 57.3 gives an implicit
    // width of 58.
    setImplicitSize(std::ceil(metrics.horizontalAdvance(text_)), std::ceil(metrics.height()));
}

void GradientText::paint(QPainter* painter) {
    const QFontMetricsF metrics(font_);
    // The gradient spans the drawn text rather than the item, so the end colour lands on the last
    // glyph; it is capped at the item's width when the text is elided.
    const qreal textWidth = std::min<qreal>(metrics.horizontalAdvance(text_), width());
    // At least 1 wide, so an empty text or a zero width still gives a gradient with distinct ends.
    QLinearGradient gradient(0, 0, std::max<qreal>(1, textWidth), 0);
    gradient.setColorAt(0, start_);
    gradient.setColorAt(1, end_);
    painter->setFont(font_);
    painter->setPen(QPen(QBrush(gradient), 1));
    // Cut with an ellipsis to the item's width, so the line never runs past the item.
    const QString shown = metrics.elidedText(text_, Qt::ElideRight, width());
    painter->drawText(QRectF(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

}  // namespace tessaphone::app
