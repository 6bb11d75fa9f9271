#include "LevelReadout.h"

#include "ui/ThemeManager.h"

namespace tessaphone::app {

LevelReadout::LevelReadout(QObject* parent) : QObject(parent) {
    connect(&ThemeManager::shared(), &ThemeManager::choiceChanged, this, [this] { show(true); });
    const Readout first = readouts::meterLevel(shown_);
    text_ = first.text;
    tone_ = first.tone;
    opacity_ = first.opacity;
    color_ = ThemeManager::shared().toneColor(tone_, opacity_, ThemeManager::shared().palette());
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

void LevelReadout::show(bool themeChanged) {
    const readouts::MeterLevelKey key = readouts::meterLevelKey(static_cast<float>(level_), muted_);
    if (key == shown_ && !themeChanged) return;
    shown_ = key;
    const Readout readout = readouts::meterLevel(key);
    if (readout.text != text_) {
        text_ = readout.text;
        emit textChanged();
    }
    if (readout.tone == tone_ && readout.opacity == opacity_ && !themeChanged) return;
    tone_ = readout.tone;
    opacity_ = readout.opacity;
    const QColor colour = ThemeManager::shared().toneColor(tone_, opacity_, ThemeManager::shared().palette());
    if (colour == color_) return;
    color_ = colour;
    emit colorChanged();
}

}  // namespace tessaphone::app
