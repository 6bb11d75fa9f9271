import QtQuick
import QtQuick.Controls.Basic
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Console

// The selected channel's header: icon, name, volume and pan read-out, Mute and Record chips and
// the output menu.
Row {
    id: header

    property Item view
    property var channel

    readonly property int pid: channel ? channel.pid : -1

    spacing: 12

    ApplicationIcon {
        id: icon
        width: 32
        height: 32
        anchors.verticalCenter: parent.verticalCenter
        source: header.channel && header.channel.icon ? header.channel.icon : ""
        visible: source !== "" && found
    }
    Column {
        id: nameBlock
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(60, header.width - (icon.visible ? 44 : 0) - chips.width - menu.width - 3 * 12)
        spacing: 2
        PlainText {
            objectName: "channelName"
            width: parent.width
            text: header.channel ? OutsideText.isolated(header.channel.name) : ""
            font.pixelSize: 14
            font.bold: true
            elide: Text.ElideRight
        }
        Row {
            spacing: 8
            PlainText {
                objectName: "volumeReadout"
                text: ConsoleText.headerVolume(header.channel ? header.channel.volume : 1)
                font.pixelSize: 10
                font.weight: Font.Medium
                font.family: Theme.monospaceFamily
                color: header.view.tone("secondary", 0.65)
            }
            PlainText {
                text: "•"
                font.pixelSize: 10
                color: header.view.tone("secondary", 0.65)
            }
            PlainText {
                objectName: "panReadout"
                text: ConsoleText.headerPan(header.channel ? header.channel.balance : 0)
                font.pixelSize: 10
                font.weight: Font.Medium
                font.family: Theme.monospaceFamily
                color: header.view.tone("secondary", 0.65)
            }
        }
    }
    Row {
        id: chips
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        ChipButton {
            objectName: "muteChip"
            view: header.view
            symbol: active ? "speaker.slash.fill" : "speaker.fill"
            label: "Mute"
            active: header.channel ? header.channel.isMuted : false
            onClicked: Mixer.toggleMute(header.pid)
        }
        ChipButton {
            objectName: "recordChip"
            view: header.view
            symbol: "record.circle"
            label: "Record"
            active: header.channel ? header.channel.isRecording : false
            onClicked: Mixer.toggleRecording(header.pid)
        }
    }
    OutputMenuButton {
        id: menu
        objectName: "outputMenu"
        view: header.view
        pid: header.pid
        uid: header.channel ? header.channel.outputDeviceUID : null
        anchors.verticalCenter: parent.verticalCenter
    }

    component ChipButton: PlainButton {
        id: chip
        property Item view
        property string symbol
        property string label
        property bool active
        readonly property color ink: active ? Theme.systemRed : chip.view.tone("secondary", 0.5)
        accessibleName: label
        contentItem: Row {
            spacing: 4
            leftPadding: 8
            rightPadding: 8
            topPadding: 5
            bottomPadding: 5
            Icon { name: chip.symbol; size: 10; color: chip.ink; anchors.verticalCenter: parent.verticalCenter }
            PlainText { text: chip.label; font.pixelSize: 10; font.weight: Font.DemiBold; color: chip.ink }
        }
        background: Rectangle {
            radius: 5
            color: chip.active ? chip.view.tone("systemRed", 0.15) : Qt.rgba(1, 1, 1, 0.03)
            border.color: chip.active ? chip.view.tone("systemRed", 0.4) : Qt.rgba(1, 1, 1, 0.05)
            border.width: 0.5
        }
    }
}
