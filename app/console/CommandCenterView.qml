import QtQuick
import QtQuick.Layouts
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Console
import Tessaphone.Console.Panels

// "Tessaphone Command Center": header with the master strip, the profiles strip, the strips and
// detail panes (or the empty state) and the footer. Created each time the window opens and
// destroyed when it closes, so its state starts afresh at every opening.
Rectangle {
    id: view

    // View state, with its initial values.
    property var hoveredPID: null
    property bool channelInfoExpanded: false
    property bool showSaveProfileSheet: false
    property string newProfileName: ""
    property string newProfileIcon: "slider.horizontal.3"
    property var renamingProfileID: null
    property string renameText: ""
    property var hoveredProfileID: null
    property var compressorAdvancedStates: ({})
    // The time of the last throttled master write lives in the throttle (monotonic clock).
    readonly property MasterVolumeThrottle lastConsoleMasterWriteTime: MasterVolumeThrottle {}

    readonly property int tappedCount: Mixer.tappedChannels.count
    // Meter state of every strip, kept per pid while it stays tapped.
    readonly property MeterBank meters: MeterBank { channels: Mixer.tappedChannels }

    // The display name of a compressor setting (the cards use it): the first named preset equal
    // in every field, "Off" first, else "Custom".
    function compressorPresetName(preset) { return Mixer.compressorPresetName(preset) }

    function select(pid) { Mixer.selectedConsolePID = pid }

    implicitWidth: 860
    implicitHeight: 600
    color: Theme.consoleBackground

    Component.onCompleted: {
        Mixer.consoleVisible = true
        if (Mixer.selectedConsolePID !== null && Mixer.selectedConsolePID !== undefined) return
        Mixer.selectedConsolePID = ConsoleText.loudestTappedPID(Mixer.tappedChannels)
    }
    Component.onDestruction: {
        Mixer.consoleVisible = false
        Mixer.selectedConsolePID = null
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ConsoleHeader {
            objectName: "header"
            view: view
            Layout.fillWidth: true
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Qt.rgba(1, 1, 1, 0.06)
        }

        // The profiles strip: while profiles exist or anything is tapped.
        Rectangle {
            id: profilesRow
            objectName: "profilesRow"
            visible: Mixer.audioProfiles.length > 0 || view.tappedCount >= 1
            Layout.fillWidth: true
            implicitHeight: profilesStrip.height + 16 + 1
            color: Qt.rgba(1, 1, 1, 0.015)

            // A horizontal row, 16 left and right, 8 top and bottom.
            ProfilesStrip {
                id: profilesStrip
                view: view
                backdrop: Qt.tint(view.color, profilesRow.color)
                x: 16
                y: 8
                width: parent.width - 32
                height: Math.max(24, implicitHeight)
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: Qt.rgba(1, 1, 1, 0.04)
            }
        }

        Item {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true

            EmptyState {
                objectName: "emptyState"
                anchors.fill: parent
                visible: view.tappedCount === 0
            }

            Row {
                objectName: "split"
                anchors.fill: parent
                visible: view.tappedCount > 0

                StripsPane {
                    id: stripsPane
                    objectName: "stripsPane"
                    view: view
                    width: ConsoleText.stripsPaneWidth(body.width, view.tappedCount)
                    height: parent.height
                }
                Rectangle {
                    width: 1
                    height: parent.height
                    color: Qt.rgba(1, 1, 1, 0.04)
                }
                DetailPane {
                    objectName: "detailPane"
                    view: view
                    width: body.width - stripsPane.width - 1
                    height: parent.height
                }
            }
        }

        ConsoleFooter {
            objectName: "footer"
            Layout.fillWidth: true
        }
    }
}
