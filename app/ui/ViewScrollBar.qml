import QtQuick
import QtQuick.Controls.Basic

// The scroll indicator of a list or a column: shown whenever more is there than fits (not only
// while scrolling), a light bar on the dark windows; it can be dragged.
ScrollBar {
    id: bar
    policy: size < 1.0 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    minimumSize: 0.08
    padding: 2
    // A screen reader reads the position as a value in these bounds (the names Qt's accessibility
    // bridge reads).
    readonly property real value: position
    readonly property real minimumValue: 0
    readonly property real maximumValue: 1 - size

    contentItem: Rectangle {
        objectName: "scrollThumb"
        implicitWidth: 5
        implicitHeight: 5
        radius: width / 2
        color: Qt.rgba(1, 1, 1, bar.pressed ? 0.5 : bar.hovered ? 0.4 : 0.28)
    }
    background: null
}
