import QtQuick

// Over a row that scrolls only sideways, a vertical wheel (over any of its items, sliders
// included) scrolls `row` along, 60 points a notch, within its ends.
//
//   ListView { id: chips; orientation: ListView.Horizontal; SidewaysWheel { row: chips } }
WheelHandler {
    required property Flickable row

    // After each notch that scrolled the row.
    signal scrolled()

    orientation: Qt.Vertical
    onWheel: (event) => {
        const delta = event.pixelDelta.y !== 0 ? event.pixelDelta.y : event.angleDelta.y / 2
        const first = row.originX - row.leftMargin
        const last = Math.max(first, row.originX + row.contentWidth + row.rightMargin - row.width)
        row.contentX = Math.min(last, Math.max(first, row.contentX - delta))
        scrolled()
    }
}
