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

    property Item view

    readonly property var activeProfile: {
        const id = Mixer.activeProfileID
        if (id === null || id === undefined) return null
        return Mixer.audioProfiles.find((profile) => profile.id === id) || null
    }
    readonly property color cyan: Theme.systemCyan

    function openSaveSheet() {
        view.newProfileName = ""
        view.newProfileIcon = "slider.horizontal.3"
        view.showSaveProfileSheet = !view.showSaveProfileSheet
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
        ListView {
            id: chips
            objectName: "profileChips"
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: ListView.Horizontal
            spacing: 6
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: Mixer.profiles
            delegate: ProfileChip {
                view: strip.view
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            }
            ReadingOrder { container: chips.contentItem }
            FocusScroll { flickable: chips }
        }

        PlainButton {
            id: updateButton
            objectName: "updateProfileButton"
            visible: strip.activeProfile !== null
            accessibleName: "Update"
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
                view: strip.view
                x: saveButton.width - width
                y: saveButton.height + 6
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
