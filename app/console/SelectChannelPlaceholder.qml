import QtQuick
import Tessaphone.Ui
import Tessaphone.Console

// The detail pane while no tapped channel is selected.
Item {
    Column {
        anchors.centerIn: parent
        spacing: 12

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "sidebar.right"
            size: 40
            color: Qt.rgba(1, 1, 1, 0.55 * 0.12)
        }
        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Select a Channel"
            font.pixelSize: 16
            font.weight: Font.DemiBold
            color: Qt.rgba(1, 1, 1, 0.85 * 0.35)
        }
        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(300, implicitWidth)
            text: "Click any mixer strip on the left to view\nits equalizer, compressor, noise gate, and recording controls."
            font.pixelSize: 12
            color: Qt.rgba(1, 1, 1, 0.55 * 0.7)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
