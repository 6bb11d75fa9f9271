import QtQuick
import QtQuick.Layouts
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Console

// The console's top row: title group, status group (channel count, recording, Mute All) and the
// master strip, with the two spacers sharing the free width so the status sits midway.
// Where the row is too narrow for all of it (a small window while recording), the REC badge goes
// first (the recording capsule beside Mute All says as much), then the titles beside the icon
// (the window's title names it): no group overlaps another or runs off the window.
Rectangle {
    id: header

    property Item view

    readonly property int recordingCount: Mixer.recordingCount
    // Margins, the four gaps between the five items, the status group, the master strip, the icon.
    readonly property real steadyWidth: 32 + 4 * row.spacing + statusGroup.implicitWidth + masterStrip.implicitWidth
                                        + titleIcon.width
    readonly property bool showsTitles: width >= steadyWidth + titleGroup.spacing + titles.implicitWidth
    readonly property bool showsBadge: recordingCount > 0 && showsTitles
                                       && width >= steadyWidth + 2 * titleGroup.spacing + titles.implicitWidth
                                                   + recBadge.implicitWidth

    // As high with the titles shed as with them, so that the console below never moves when they
    // go or come back (a recording starting or stopping in a small window).
    implicitHeight: Math.max(row.implicitHeight, titles.implicitHeight) + 20
    color: Qt.rgba(0, 0, 0, 0.25)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 10
        anchors.bottomMargin: 10
        spacing: 16

        // Title group.
        RowLayout {
            id: titleGroup
            spacing: 8
            Icon {
                id: titleIcon
                objectName: "titleIcon"
                name: "waveform.circle.fill"
                size: 18
                color: Theme.palette.gradientStart
                gradientEnd: Theme.palette.gradientEnd
            }
            Column {
                id: titles
                objectName: "titles"
                visible: header.showsTitles
                spacing: 0
                PlainText {
                    text: "Tessaphone Command Center"
                    font.pixelSize: 13
                    font.bold: true
                }
                PlainText {
                    text: "Tessaphone Professional Mixer"
                    font.pixelSize: 10
                    color: Theme.toneColor("secondary", 0.7, Theme.palette)
                }
            }
            Rectangle {
                id: recBadge
                objectName: "recBadge"
                visible: header.showsBadge
                implicitWidth: badgeRow.implicitWidth + 12
                implicitHeight: badgeRow.implicitHeight + 4
                radius: 4
                color: Theme.toneColor("systemRed", 0.12, Theme.palette)
                border.color: Theme.toneColor("systemRed", 0.3, Theme.palette)
                border.width: 0.5
                Row {
                    id: badgeRow
                    anchors.centerIn: parent
                    spacing: 3
                    Rectangle { width: 6; height: 6; radius: 3; color: Theme.systemRed; anchors.verticalCenter: parent.verticalCenter }
                    PlainText {
                        objectName: "recBadgeText"
                        text: ConsoleText.recordingBadge(header.recordingCount)
                        font.pixelSize: 9
                        font.weight: Font.Black
                        font.family: Theme.monospaceFamily
                        color: Theme.systemRed
                    }
                }
            }
        }

        Item { Layout.fillWidth: true }

        // Status group.
        RowLayout {
            id: statusGroup
            spacing: 14
            Row {
                spacing: 5
                Icon { name: "square.stack.3d.up.fill"; size: 11; color: Theme.toneColor("secondary", 0.7, Theme.palette); anchors.verticalCenter: parent.verticalCenter }
                PlainText {
                    objectName: "channelCount"
                    text: ConsoleText.channelCount(view.tappedCount)
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    color: Theme.toneColor("secondary", 0.7, Theme.palette)
                }
            }
            Rectangle {
                objectName: "recordingIndicator"
                visible: header.recordingCount > 0
                implicitWidth: recordingRow.implicitWidth + 20
                implicitHeight: recordingRow.implicitHeight + 8
                radius: height / 2
                color: Theme.toneColor("systemRed", 0.1, Theme.palette)
                Row {
                    id: recordingRow
                    anchors.centerIn: parent
                    spacing: 5
                    Rectangle {
                        width: 6; height: 6; radius: 3
                        color: Theme.systemRed
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    PlainText {
                        objectName: "recordingText"
                        text: ConsoleText.recordingChannels(header.recordingCount)
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: Theme.systemRed
                    }
                }
            }
            PlainButton {
                id: muteAll
                objectName: "muteAllButton"
                toolTip: "Super+Shift+M — Mute/unmute all"
                accessibleName: Mixer.isMasterMuted ? "Unmute All" : "Mute All"
                onClicked: Mixer.toggleMuteAll()
                readonly property color ink: Mixer.isMasterMuted ? Theme.systemRed : Theme.secondary
                contentItem: Row {
                    spacing: 5
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 5
                    bottomPadding: 5
                    Icon {
                        name: Mixer.isMasterMuted ? "speaker.slash.fill" : "speaker.wave.2.fill"
                        size: 11
                        color: muteAll.ink
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    PlainText {
                        objectName: "muteAllText"
                        text: Mixer.isMasterMuted ? "Unmute All" : "Mute All"
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        color: muteAll.ink
                    }
                }
                background: Rectangle {
                    radius: 5
                    color: Mixer.isMasterMuted ? Theme.toneColor("systemRed", 0.15, Theme.palette) : Qt.rgba(1, 1, 1, 0.04)
                    border.color: Mixer.isMasterMuted ? Theme.toneColor("systemRed", 0.4, Theme.palette) : Qt.rgba(1, 1, 1, 0.06)
                    border.width: 0.5
                }
            }
        }

        Item { Layout.fillWidth: true }

        MasterStrip {
            id: masterStrip
            objectName: "masterStrip"
            view: header.view
        }
    }
}
