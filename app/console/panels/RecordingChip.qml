import QtQuick
import Tessaphone.Ui
import Tessaphone.Console.Panels

// A format or capture chip of the recording card: a title with a subtitle below it, or an
// emoji with the title below it; tinted while selected.
PlainButton {
    id: chip

    property bool selected: false
    property color tint: Theme.palette.accent
    property string title: ""
    property string subtitle: ""
    property string emoji: ""

    function tinted(opacity) { return Qt.rgba(tint.r, tint.g, tint.b, opacity) }
    readonly property color foreground: selected ? tint : Theme.toneColor("secondary", 0.4, Theme.palette)

    accessibleName: title
    contentItem: Column {
        spacing: 1
        leftPadding: chip.emoji.length > 0 ? 8 : 10
        rightPadding: leftPadding
        topPadding: 5
        bottomPadding: 5
        EmojiText {
            objectName: "chipEmoji"
            visible: chip.emoji.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            text: chip.emoji
            font.pixelSize: 12
        }
        PlainText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: chip.title
            font.pixelSize: chip.emoji.length > 0 ? 9 : 11
            font.bold: true
            color: chip.foreground
        }
        PlainText {
            visible: chip.subtitle.length > 0
            anchors.horizontalCenter: parent.horizontalCenter
            text: chip.subtitle
            font.pixelSize: 8
            color: chip.foreground
        }
    }
    background: Rectangle {
        radius: 5
        color: chip.selected ? chip.tinted(0.12) : Qt.rgba(1, 1, 1, 0.03)
        border.width: 0.5
        border.color: chip.selected ? chip.tinted(0.35) : Qt.rgba(1, 1, 1, 0.04)
    }
}
