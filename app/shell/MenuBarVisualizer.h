#pragma once

#include <array>
#include <functional>

#include <QColor>
#include <QImage>
#include <QSize>
#include <QSizeF>

namespace tessaphone::app {

// Turns a stream of audio levels into small tray images: five bars that jump up with the
// level and fall back smoothly, and the speaker symbol once everything is quiet or the
// visualizer is switched off. Call `nextFrame` once per display frame.
//
// Images are `iconSize` points at the device pixel ratio given at construction, the bars
// drawn in the given label colour (tray hosts do not tint images for us).
class MenuBarVisualizer {
public:
    // Draws the idle symbol at `size` points and `devicePixelRatio`; a null image when the
    // symbol cannot be loaded.
    using SymbolImage = std::function<QImage(QSizeF size, qreal devicePixelRatio)>;

    static constexpr int barCount = 5;
    static constexpr QSizeF iconSize{18.0, 18.0};
    // Relative height of each bar at full level, left to right.
    static constexpr std::array<double, barCount> weights{0.7, 1.0, 0.85, 0.95, 0.6};

    // The idle symbol is the tray's speaker symbol in the label colour.
    MenuBarVisualizer(qreal devicePixelRatio, QColor labelColor);
    MenuBarVisualizer(qreal devicePixelRatio, QColor labelColor, SymbolImage symbol);

    // The symbol "speaker.wave.2.fill" of the icon catalog, filled with `color`.
    static SymbolImage traySymbol(QColor color);

    const std::array<double, barCount>& barHeights() const { return barHeights_; }
    float previousLevel() const { return previousLevel_; }
    bool isEnabled() const { return isEnabled_; }
    void setEnabled(bool enabled) { isEnabled_ = enabled; }

    // `level` is a linear amplitude; anything that is not a finite number counts as silence.
    QImage nextFrame(float level);
    void reset();
    // The image for silence: the bars decay, and the symbol shows once they are all down.
    QImage idleFrame();

private:
    QImage drawBars() const;
    QImage symbolFrame() const;

    qreal devicePixelRatio_;
    QColor labelColor_;
    SymbolImage symbol_;
    std::array<double, barCount> barHeights_{};
    float previousLevel_ = 0.0f;
    bool isEnabled_ = true;
};

}  // namespace tessaphone::app
