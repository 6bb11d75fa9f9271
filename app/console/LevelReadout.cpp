/*
 * Turns a strip's level and mute state into a meter read-out and paints it as static text. Each
 * setter calls show(), which reduces the inputs to a readouts::MeterLevelKey and asks
 * readouts::meterLevel for a read-out only when that key changes. Text and colour are then updated
 * separately, each with its own signal. laidOut keeps one prepared QStaticText per text, and the
 * font setter clears them all.
 */
#include "LevelReadout.h"

#include "ui/ThemeManager.h"

#include <QPainter>

namespace tessaphone::app {

LevelReadout::LevelReadout(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // A theme switch can change the colour of a read-out whose text is unchanged, so show(true)
    // skips the key check.
    connect(&ThemeManager::shared(), &ThemeManager::choiceChanged, this, [this] { show(true); });
    // The first read-out comes from the default key in shown_ and is set up directly, not through
    // show().
    const Readout first = readouts::meterLevel(shown_);
    text_ = first.text;
    tone_ = first.tone;
    opacity_ = first.opacity;
    color_ = ThemeManager::shared().toneColor(tone_, opacity_, ThemeManager::shared().palette());
    setImplicitSize(laidOut(text_).size().width(), QFontMetricsF(font_).height());
}

void LevelReadout::setLevel(double level) {
    if (level == level_) return;
    level_ = level;
    show(false);
    emit levelChanged();
}

void LevelReadout::setMuted(bool muted) {
    if (muted == muted_) return;
    muted_ = muted;
    show(false);
    emit mutedChanged();
}

void LevelReadout::setFont(const QFont& font) {
    if (font == font_) return;
    font_ = font;
    // Each kept layout was prepared for the old font.
    layouts_.clear();
    setImplicitSize(laidOut(text_).size().width(), QFontMetricsF(font_).height());
    update();
    emit fontChanged();
}

const QStaticText& LevelReadout::laidOut(const QString& text) {
    auto found = layouts_.find(text);
    if (found != layouts_.end()) return *found;
    QStaticText laid(text);
    laid.setTextFormat(Qt::PlainText);
    laid.setPerformanceHint(QStaticText::AggressiveCaching);
    laid.prepare(QTransform(), font_);
    return *layouts_.insert(text, laid);
}

void LevelReadout::show(bool themeChanged) {
    const readouts::MeterLevelKey key = readouts::meterLevelKey(static_cast<float>(level_), muted_);
    if (key == shown_ && !themeChanged) return;
    shown_ = key;
    const Readout readout = readouts::meterLevel(key);
    if (readout.text != text_) {
        text_ = readout.text;
        // Only the width follows the text; the height is the font's line height.
        setImplicitWidth(laidOut(text_).size().width());
        update();
        emit textChanged();
    }
    if (readout.tone == tone_ && readout.opacity == opacity_ && !themeChanged) return;
    tone_ = readout.tone;
    opacity_ = readout.opacity;
    const QColor colour = ThemeManager::shared().toneColor(tone_, opacity_, ThemeManager::shared().palette());
    if (colour == color_) return;
    color_ = colour;
    update();
    emit colorChanged();
}

void LevelReadout::paint(QPainter* painter) {
    painter->setFont(font_);
    painter->setPen(color_);
    painter->drawStaticText(QPointF(0, 0), laidOut(text_));
}

}  // namespace tessaphone::app
