import QtQuick
import Tessaphone.Ui
import Tessaphone.Console

// Shown instead of the panes while nothing is tapped: how to add channels and the shortcuts.
Item {
    id: empty

    Column {
        anchors.centerIn: parent
        spacing: 14

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "waveform.circle"
            size: 48
            color: Theme.palette.gradientStart
            gradientEnd: Theme.palette.gradientEnd
            opacity: 0.25
        }
        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "No Active Channels"
            font.pixelSize: 20
            font.bold: true
            color: Qt.rgba(1, 1, 1, 0.85 * 0.4)
        }
        PlainText {
            objectName: "emptyHint"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(400, implicitWidth)
            text: "Open the system tray popover and tap audio apps to add them to the mixer."
            font.pixelSize: 13
            color: Qt.rgba(1, 1, 1, 0.55 * 0.7)
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        Item { width: 1; height: 8 - 14 + 14 }
        Row {
            objectName: "shortcutHints"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 16
            Repeater {
                // Keys, arrows among them, and what they do. The monospaced font draws its arrows
                // well short of its letters: they take the text font.
                model: [["Super+Shift+C", "", "Toggle Console"], ["Super+Shift+M", "", "Mute All"],
                        ["Super+Shift+", "↑↓", "Master Volume"]]
                delegate: Row {
                    id: hint
                    required property var modelData
                    spacing: 4
                    Row {
                        id: keyRow
                        baselineOffset: keys.y + keys.baselineOffset
                        PlainText {
                            id: keys
                            objectName: "hintKeys"
                            text: hint.modelData[0]
                            font.pixelSize: 10
                            font.bold: true
                            font.family: Theme.monospaceFamily
                            color: Qt.rgba(1, 1, 1, 0.55 * 0.7)
                        }
                        PlainText {
                            objectName: "hintArrows"
                            visible: text !== ""
                            anchors.baseline: keys.baseline
                            text: hint.modelData[1]
                            font.pixelSize: 10
                            font.bold: true
                            color: Qt.rgba(1, 1, 1, 0.55 * 0.7)
                        }
                    }
                    PlainText {
                        objectName: "hintLabel"
                        // The two fonts differ in height: the texts share a baseline.
                        anchors.baseline: keyRow.baseline
                        text: hint.modelData[2]
                        font.pixelSize: 10
                        color: Qt.rgba(1, 1, 1, 0.55 * 0.65)
                    }
                }
            }
        }
    }
}
