import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Console.Panels

// The console's profiles strip: one chip per saved profile, then the Update button and "Save
// New" while a profile is active, else "Save Current" (only while something is tapped). The
// save button opens the save sheet under it.
Item {
    id: strip

    required property ProfileEditing editing

    readonly property var activeProfile: {
        const id = Mixer.activeProfileID
        if (id === null || id === undefined) return null
        return Mixer.audioProfiles.find((profile) => profile.id === id) || null
    }
    readonly property color cyan: Theme.systemCyan
    // The colour the strip lies on: the chips fade into it at an edge that hides more of them.
    property color backdrop: "transparent"
    readonly property int activeRow: {
        const id = Mixer.activeProfileID
        if (id === null || id === undefined) return -1
        return Mixer.audioProfiles.findIndex((profile) => profile.id === id)
    }

    // A profile that becomes active (saved or applied) shows its chip whole, also where a long
    // chip had pushed it out of the row: once the row holds its chip, and again as the row
    // narrows for the buttons an active profile brings, until the user scrolls the row or
    // moves the keyboard into it.
    property bool keepsActiveShown: false
    function showActive() {
        if (activeRow < 0 || activeRow >= chips.count) return
        chips.positionViewAtIndex(activeRow, ListView.Contain)
        keepsActiveShown = true
    }
    onActiveRowChanged: if (activeRow >= 0) Qt.callLater(showActive) // qmllint disable type

    // A chip under the pointer that shows whole shows its delete button whole too, clear of the
    // fade at the row's end: the button widens the chip, which may take it past the row's edge.
    // The row moves no further than the button needs, and keeps room for it after the last chip,
    // so that it never has to move back as the pointer leaves.
    readonly property real deleteButtonRoom: 16
    readonly property real cueWidth: 28
    function showHovered() {
        const id = editing.hoveredProfileID
        if (id === null || id === undefined) return
        const row = Mixer.audioProfiles.findIndex((profile) => profile.id === id)
        const chip = row >= 0 ? chips.itemAtIndex(row) : null
        if (!chip) return
        const cue = row === chips.count - 1 ? 0 : cueWidth
        const start = chip.x - chips.contentX
        const end = start + chip.hoveredWidth + cue
        if (start < 0 || end - deleteButtonRoom - cue > chips.width || end <= chips.width) return
        const farthest = chips.originX + chips.contentWidth + chips.rightMargin - chips.width
        chips.contentX = Math.min(farthest, chips.contentX + Math.min(end - chips.width, start))
    }
    Connections {
        target: strip.editing
        function onHoveredProfileIDChanged() { Qt.callLater(strip.showHovered) } // qmllint disable type
    }

    function openSaveSheet() {
        editing.newProfileName = ""
        editing.newProfileIcon = "slider.horizontal.3"
        editing.showSaveProfileSheet = !editing.showSaveProfileSheet
    }

    objectName: "profilesStrip"
    implicitHeight: 26

    RowLayout {
        anchors.fill: parent
        spacing: 8

        Icon { name: "square.stack.3d.up"; size: 11; color: Theme.toneColor("secondary", 0.65, Theme.palette) }
        PlainText {
            text: "Profiles"
            font.pixelSize: 10
            font.weight: Font.DemiBold
            color: Theme.toneColor("secondary", 0.65, Theme.palette)
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: chips
                objectName: "profileChips"
                anchors.fill: parent
                orientation: ListView.Horizontal
                spacing: 6
                rightMargin: strip.deleteButtonRoom
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: Mixer.profiles
                delegate: ProfileChip {
                    editing: strip.editing
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                }
                onCountChanged: Qt.callLater(strip.showActive) // qmllint disable type
                onWidthChanged: if (strip.keepsActiveShown) strip.showActive()
                onMovementStarted: strip.keepsActiveShown = false
                onActiveFocusChanged: if (activeFocus) strip.keepsActiveShown = false
                ReadingOrder { container: chips.contentItem }
                FocusScroll { flickable: chips }
                SidewaysWheel {
                    row: chips
                    onScrolled: strip.keepsActiveShown = false
                }
            }

            // Where chips lie beyond an edge, the row fades out there under a chevron; a click on
            // it scrolls the row a page that way.
            EdgeCue {
                objectName: "chipsBefore"
                anchors.left: parent.left
                visible: chips.contentX > chips.originX + 0.5
                pointsAfter: false
            }
            EdgeCue {
                objectName: "chipsAfter"
                anchors.right: parent.right
                visible: chips.contentX + chips.width < chips.originX + chips.contentWidth - 0.5
                pointsAfter: true
            }
        }

        PlainButton {
            id: updateButton
            objectName: "updateProfileButton"
            visible: strip.activeProfile !== null
            accessibleName: strip.activeProfile ? "Update profile " + OutsideText.isolated(strip.activeProfile.name) : "Update profile"
            onClicked: Mixer.updateProfile(strip.activeProfile.id)
            PlainToolTip {
                visible: updateButton.hovered && strip.activeProfile !== null
                text: strip.activeProfile ? "Overwrite \"" + OutsideText.isolated(strip.activeProfile.name) + "\" with current mixer settings" : ""
            }
            contentItem: Row {
                spacing: 4
                leftPadding: 10
                rightPadding: 10
                topPadding: 5
                bottomPadding: 5
                Icon { name: "arrow.triangle.2.circlepath"; size: 11; color: strip.cyan; anchors.verticalCenter: parent.verticalCenter }
                // A long name is cut short (the tooltip holds it whole), so that the chips keep
                // their room.
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    UpdateText { text: "Update \"" }
                    UpdateText {
                        objectName: "updateName"
                        width: Math.min(implicitWidth, 160)
                        text: strip.activeProfile ? OutsideText.isolated(strip.activeProfile.name) : ""
                        elide: Text.ElideRight
                    }
                    UpdateText { text: "\"" }
                }
            }
            background: Rectangle {
                radius: 6
                color: Theme.toneColor("systemCyan", 0.1, Theme.palette)
                border.width: 0.5
                border.color: Theme.toneColor("systemCyan", 0.3, Theme.palette)
            }
        }

        PlainButton {
            id: saveButton
            objectName: "saveProfileButton"
            readonly property string title: strip.activeProfile !== null ? "Save New" : "Save Current"
            enabled: strip.activeProfile !== null || Mixer.tappedChannels.count > 0
            toolTip: strip.activeProfile !== null ? "Save current mixer state as a new profile"
                                                  : "Save current mixer state as a profile"
            accessibleName: title
            // Not over the sheet it opened.
            ToolTip.visible: hovered && !strip.editing.showSaveProfileSheet
            onClicked: strip.openSaveSheet()
            contentItem: Row {
                spacing: 4
                leftPadding: 10
                rightPadding: 10
                topPadding: 5
                bottomPadding: 5
                Icon { name: "plus.circle.fill"; size: 11; color: Theme.toneColor("secondary", 0.6, Theme.palette); anchors.verticalCenter: parent.verticalCenter }
                PlainText {
                    objectName: "saveText"
                    text: saveButton.title
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: Theme.toneColor("secondary", 0.6, Theme.palette)
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            background: Rectangle {
                radius: 6
                color: Qt.rgba(1, 1, 1, 0.04)
                border.width: 0.5
                border.color: Qt.rgba(1, 1, 1, 0.06)
            }

            SaveProfileSheet {
                editing: strip.editing
                x: saveButton.width - width
                y: saveButton.height + 6
            }
        }
    }

    component EdgeCue: Item {
        id: cue
        property bool pointsAfter: false
        readonly property color clear: Qt.rgba(strip.backdrop.r, strip.backdrop.g, strip.backdrop.b, 0)

        width: strip.cueWidth
        height: parent.height
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: cue.pointsAfter ? cue.clear : strip.backdrop }
                GradientStop { position: cue.pointsAfter ? 0.6 : 0.4; color: strip.backdrop }
                GradientStop { position: 1; color: cue.pointsAfter ? strip.backdrop : cue.clear }
            }
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            x: cue.pointsAfter ? parent.width - width - 2 : 2
            name: "chevron.right"
            rotation: cue.pointsAfter ? 0 : 180
            size: 9
            color: Theme.toneColor("secondary", 0.8, Theme.palette)
        }
        MouseArea {
            anchors.fill: parent
            onClicked: {
                strip.keepsActiveShown = false
                const page = Math.max(chips.width - 2 * cue.width, 40) * (cue.pointsAfter ? 1 : -1)
                const first = chips.originX
                const last = Math.max(first, chips.originX + chips.contentWidth + chips.rightMargin - chips.width)
                chips.contentX = Math.min(last, Math.max(first, chips.contentX + page))
            }
        }
    }

    component UpdateText: PlainText {
        maximumLineCount: 1
        font.pixelSize: 10
        font.weight: Font.DemiBold
        color: strip.cyan
    }
}
