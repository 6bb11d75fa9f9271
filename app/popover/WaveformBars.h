#pragma once

#include "WaveformPacer.h"
#include "ui/FrameListener.h"

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tessaphone::app {

// The waveform indicator's four swaying bars as one item with one scene-graph node. While active
// it takes the shared ticker's frames straight to its pacer, and each time the pacer moves (at
// most 15 times a second) it redraws that node alone: no binding, no layout and no other item
// takes part in the frame.
//
//   WaveformBars { active: visible; color: AppRowRules.faded(Theme.palette.accent, 0.7) }
class WaveformBars : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(tessaphone::app::WaveformPacer* pacer READ pacer CONSTANT)

public:
    static constexpr double barWidth = 2;
    static constexpr double spacing = 1.5;
    static constexpr double cornerRadius = 0.5;

    explicit WaveformBars(QQuickItem* parent = nullptr);

    bool active() const { return listener_.active(); }
    void setActive(bool active);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    WaveformPacer* pacer() { return &pacer_; }

    // Bar `index` (0…3) as drawn for the pacer's time, in the item's coordinates: centred in
    // the item, side by side.
    Q_INVOKABLE QRectF barRect(int index) const;

signals:
    void activeChanged();
    void colorChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    WaveformPacer pacer_;
    FrameListener listener_;
    QColor color_;
};

}  // namespace tessaphone::app
