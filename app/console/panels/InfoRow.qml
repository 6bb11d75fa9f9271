import QtQuick
import Tessaphone.Ui

// One label/value row of a card: the label right-aligned in a 75 wide column, the value on one
// line; both 10 medium in secondary at 0.65. The value may come from outside (device or file
// names): plain text.
Row {
    id: row

    property string label: ""
    property string value: ""
    // What the value needs to show whole.
    readonly property real valueWidth: valueText.implicitWidth

    spacing: 6

    PlainText {
        width: 75
        horizontalAlignment: Text.AlignRight
        text: row.label
        font.pixelSize: 10
        font.weight: Font.Medium
        color: Qt.rgba(1, 1, 1, 0.55 * 0.65)
        elide: Text.ElideRight
    }
    PlainText {
        id: valueText
        objectName: "valueText"
        width: Math.max(0, row.width - 81)
        text: row.value
        font.pixelSize: 10
        font.weight: Font.Medium
        color: Qt.rgba(1, 1, 1, 0.55 * 0.65)
        maximumLineCount: 1
        elide: Text.ElideRight
    }
}
