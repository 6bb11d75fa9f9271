import QtQuick
import QtQuick.Controls.Basic
import Tessaphone.Ui

// A tooltip whose text is always plain: for tooltips that carry outside names.
ToolTip {
    id: tip

    delay: 700
    contentItem: PlainText {
        text: tip.text
        font.pixelSize: 11
        color: "white"
    }
    background: Rectangle {
        radius: 4
        color: Qt.rgba(0.2, 0.2, 0.22, 0.95)
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.1)
    }
}
