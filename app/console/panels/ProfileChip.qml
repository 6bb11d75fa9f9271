import QtQuick
import QtQuick.Controls.Basic
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Console.Panels

// One profile of the strip: click applies it (or deactivates it when active), hover shows its
// delete button, the context menu renames, updates or deletes it. Its name is plain text.
Item {
    id: chip

    required property ProfileEditing editing
    required property string profileID
    required property string name
    required property string icon

    readonly property bool active: Mixer.activeProfileID === profileID
    readonly property bool hovered: editing.hoveredProfileID === profileID
    readonly property bool renaming: editing.renamingProfileID === profileID
    readonly property color foreground: active ? Theme.systemCyan : Theme.toneColor("secondary", 0.55, Theme.palette)

    function tinted(opacity) { return Theme.toneColor("systemCyan", opacity, Theme.palette) }
    function startRename() {
        editing.renameText = name
        editing.renamingProfileID = profileID
    }
    function commitRename() {
        if (editing.renameText !== "") Mixer.renameProfile(profileID, editing.renameText)
        editing.renamingProfileID = null
    }

    // Its width while its delete button shows: known before the row has laid the button out.
    readonly property real hoveredWidth: chipButton.implicitWidth + content.spacing + deleteButton.width

    objectName: "profileChip-" + name
    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight

    HoverHandler {
        id: hover
        onHoveredChanged: {
            if (hovered) chip.editing.hoveredProfileID = chip.profileID
            else if (chip.editing.hoveredProfileID === chip.profileID) chip.editing.hoveredProfileID = null
        }
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: contextMenu.popup()
    }
    PlainToolTip {
        visible: hover.hovered
        text: chip.active ? "Click to deactivate" : "Click to apply \"" + OutsideText.isolated(chip.name) + "\""
    }

    Row {
        id: content
        spacing: 2

        PlainButton {
            id: chipButton
            objectName: "profileChipButton"
            accessibleName: (chip.active ? "Deactivate profile " : "Apply profile ") + OutsideText.isolated(chip.name)
            // The context menu from the keyboard: the Menu key or Shift+F10, as on any desktop.
            Keys.onPressed: (event) => {
                if (event.key !== Qt.Key_Menu && !(event.key === Qt.Key_F10 && event.modifiers & Qt.ShiftModifier)) return
                contextMenu.popup(chipButton, 0, chipButton.height)
                event.accepted = true
            }
            onClicked: {
                if (chip.active) Mixer.activeProfileID = null
                else Mixer.applyProfile(chip.profileID)
            }
            // Declared beside the button's content item rather than in it: the rename field has
            // an id, and a content item holding an id cannot be created late as the style's are.
            contentItem: chipContent
            Row {
                id: chipContent
                spacing: 5
                leftPadding: 10
                rightPadding: 10
                topPadding: 5
                bottomPadding: 5
                Icon { name: chip.icon; size: 10; color: chip.foreground; anchors.verticalCenter: parent.verticalCenter }
                PlainText {
                    objectName: "profileName"
                    visible: !chip.renaming
                    text: OutsideText.isolated(chip.name)
                    maximumLineCount: 1
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: chip.foreground
                    anchors.verticalCenter: parent.verticalCenter
                }
                TextField {
                    id: renameField
                    objectName: "renameField"
                    visible: chip.renaming
                    width: 80
                    padding: 0
                    placeholderText: "Name"
                    Accessible.name: "Name of profile " + OutsideText.isolated(chip.name)
                    text: chip.editing.renameText
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: chip.foreground
                    background: null
                    anchors.verticalCenter: parent.verticalCenter
                    onTextEdited: chip.editing.renameText = text
                    onAccepted: chip.commitRename()
                }
            }
            background: Rectangle {
                radius: 6
                color: chip.active ? chip.tinted(0.15) : Qt.rgba(1, 1, 1, 0.04)
                Behavior on color { ColorAnimation { duration: Motion.duration(0.2); easing.type: Easing.InOutQuad } }
                border.width: 0.5
                border.color: chip.active ? chip.tinted(0.4) : Qt.rgba(1, 1, 1, 0.06)
            }
        }

        PlainButton {
            id: deleteButton
            objectName: "profileDeleteButton"
            // Fades in and out with the hover; shown at once while the keyboard is on the chip, so
            // that Tab reaches it.
            readonly property bool keyboardOnChip: chipButton.activeFocus || activeFocus
            opacity: chip.hovered || keyboardOnChip ? 1 : 0
            visible: opacity > 0 || keyboardOnChip
            Behavior on opacity { NumberAnimation { duration: Motion.duration(0.1); easing.type: Easing.InOutQuad } }
            width: 14
            height: 14
            toolTip: "Delete profile"
            accessibleName: "Delete profile " + OutsideText.isolated(chip.name)
            anchors.verticalCenter: parent.verticalCenter
            onClicked: Mixer.deleteProfile(chip.profileID)
            contentItem: Item {
                Rectangle { anchors.fill: parent; radius: 7; color: Qt.rgba(1, 1, 1, 0.06) }
                Icon { anchors.centerIn: parent; name: "xmark"; size: 7; color: Theme.toneColor("secondary", 0.5, Theme.palette) }
            }
        }
    }

    PlainMenu {
        id: contextMenu
        objectName: "profileContextMenu"
        title: "Profile " + OutsideText.isolated(chip.name)
        // The menu hands the focus back as it closes: the name being edited takes it after that.
        onClosed: if (chip.renaming) renameField.forceActiveFocus()
        PlainMenuItem { objectName: "renameItem"; symbol: "pencil"; label: "Rename"; onTriggered: chip.startRename() }
        PlainMenuItem {
            objectName: "updateItem"
            symbol: "arrow.triangle.2.circlepath"
            label: "Update with Current"
            onTriggered: Mixer.updateProfile(chip.profileID)
        }
        PlainMenuSeparator {}
        PlainMenuItem {
            objectName: "deleteItem"
            symbol: "trash"
            label: "Delete"
            destructive: true
            onTriggered: Mixer.deleteProfile(chip.profileID)
        }
    }
}
