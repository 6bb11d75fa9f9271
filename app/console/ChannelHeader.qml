import QtQuick
import QtQuick.Controls.Basic
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Console

// The selected channel's header: icon, name, volume and pan read-out, Mute and Record chips and
// the output menu.
Item {
    id: header

    property var channel

    readonly property int pid: channel ? channel.pid : -1
    readonly property string isolatedName: OutsideText.isolated(channel ? channel.name : "")
    readonly property int spacing: 12
    readonly property real leadingWidth: icon.visible ? icon.width + spacing : 0
    // Icon, name block (at least its read-out), chips and menu side by side; where the pane is
    // narrower (many strips, a small window) the chips and the menu move to a row of their own,
    // still at the trailing edge, rather than overlap the read-out or run out of the pane.
    readonly property bool oneRow: width >= leadingWidth + readout.implicitWidth + spacing + controls.implicitWidth
    readonly property real topRowHeight: Math.max(icon.visible ? icon.height : 0, nameBlock.implicitHeight,
                                                  oneRow ? controls.implicitHeight : 0)

    implicitHeight: oneRow ? topRowHeight : topRowHeight + 8 + controls.implicitHeight

    ApplicationIcon {
        id: icon
        width: 32
        height: 32
        y: (header.topRowHeight - height) / 2
        source: header.channel && header.channel.icon ? header.channel.icon : ""
        visible: source !== "" && found
    }
    Column {
        id: nameBlock
        x: header.leadingWidth
        y: (header.topRowHeight - implicitHeight) / 2
        width: header.width - x - (header.oneRow ? header.spacing + controls.implicitWidth : 0)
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
            id: readout
            objectName: "readout"
            spacing: 8
            PlainText {
                objectName: "volumeReadout"
                text: ConsoleText.headerVolume(header.channel ? header.channel.volume : 1)
                font.pixelSize: 10
                font.weight: Font.Medium
                font.family: Theme.monospaceFamily
                color: Theme.toneColor("secondary", 0.65, Theme.palette)
            }
            PlainText {
                objectName: "readoutSeparator"
                text: "•"
                font.pixelSize: 10
                color: Theme.toneColor("secondary", 0.65, Theme.palette)
            }
            PlainText {
                objectName: "panReadout"
                text: ConsoleText.headerPan(header.channel ? header.channel.balance : 0)
                font.pixelSize: 10
                font.weight: Font.Medium
                font.family: Theme.monospaceFamily
                color: Theme.toneColor("secondary", 0.65, Theme.palette)
            }
        }
    }
    Row {
        id: controls
        objectName: "headerControls"
        x: header.width - implicitWidth
        y: header.oneRow ? (header.topRowHeight - implicitHeight) / 2 : header.topRowHeight + 8
        spacing: header.spacing
        Row {
            id: chips
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            ChipButton {
                objectName: "muteChip"
                symbol: active ? "speaker.slash.fill" : "speaker.fill"
                label: "Mute"
                active: header.channel ? header.channel.isMuted : false
                accessibleName: (active ? "Unmute " : "Mute ") + header.isolatedName + " (selected channel)"
                onClicked: Mixer.toggleMute(header.pid)
            }
            ChipButton {
                objectName: "recordChip"
                symbol: "record.circle"
                label: "Record"
                active: header.channel ? header.channel.isRecording : false
                accessibleName: (active ? "Stop recording " : "Record ") + header.isolatedName + " (selected channel)"
                onClicked: Mixer.toggleRecording(header.pid)
            }
        }
        OutputMenuButton {
            id: menu
            objectName: "outputMenu"
            pid: header.pid
            uid: header.channel ? header.channel.outputDeviceUID : null
            accessibleName: "Output device for " + header.isolatedName + " (selected channel)"
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    component ChipButton: PlainButton {
        id: chip
        property string symbol
        property string label
        property bool active
        readonly property color ink: active ? Theme.systemRed : Theme.toneColor("secondary", 0.5, Theme.palette)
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
            color: chip.active ? Theme.toneColor("systemRed", 0.15, Theme.palette) : Qt.rgba(1, 1, 1, 0.03)
            border.color: chip.active ? Theme.toneColor("systemRed", 0.4, Theme.palette) : Qt.rgba(1, 1, 1, 0.05)
            border.width: 0.5
        }
    }
}
