import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Tessaphone.Control
import Tessaphone.Ui
import Tessaphone.Console.Panels

// The save sheet under the save button: a name, an icon out of twelve, "Cancel" and "Save".
// A click outside or Escape closes it; an empty name saves as "Profile N".
Popup {
    id: sheet

    required property ProfileEditing editing

    function save() {
        const name = editing.newProfileName !== "" ? editing.newProfileName : PanelText.defaultProfileName(Mixer.audioProfiles.length)
        Mixer.saveCurrentAsProfile(name, editing.newProfileIcon)
        editing.showSaveProfileSheet = false
    }

    objectName: "saveProfileSheet"
    width: 260
    padding: 16
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
    onOpened: nameField.forceActiveFocus()
    onClosed: editing.showSaveProfileSheet = false

    Connections {
        target: sheet.editing
        function onShowSaveProfileSheetChanged() {
            if (sheet.editing.showSaveProfileSheet) sheet.open()
            else sheet.close()
        }
    }

    background: Rectangle {
        radius: 10
        color: Qt.rgba(0.16, 0.16, 0.18, 1)
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.12)
    }

    // The popup's one child rather than its content item (it sizes the popup all the same): the
    // name field has an id, and a content item holding an id cannot be created late as the
    // style's content items are.
    Column {
        width: parent.width
        spacing: 12

        PlainText {
            text: "Save Profile"
            font.pixelSize: 13
            font.bold: true
        }
        TextField {
            id: nameField
            objectName: "profileNameField"
            width: parent.width
            placeholderText: "Profile name"
            Accessible.name: placeholderText
            text: sheet.editing.newProfileName
            font.pixelSize: 12
            color: Theme.primary
            placeholderTextColor: Theme.secondary
            onTextEdited: sheet.editing.newProfileName = text
            // A text field shows its ring whenever it takes the typing, as text fields do.
            FocusMark { shown: nameField.activeFocus; radius: 6 }
            background: Rectangle {
                radius: 5
                color: Qt.rgba(1, 1, 1, 0.06)
                border.width: 0.5
                border.color: Qt.rgba(1, 1, 1, 0.15)
            }
        }
        Column {
            width: parent.width
            spacing: 6
            PlainText {
                text: "Icon"
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: Theme.secondary
            }
            Grid {
                objectName: "iconGrid"
                columns: 6
                columnSpacing: 4
                rowSpacing: 4
                anchors.horizontalCenter: parent.horizontalCenter
                Repeater {
                    model: Mixer.profileIcons
                    delegate: PlainButton {
                        id: cell
                        required property var modelData
                        readonly property bool selected: sheet.editing.newProfileIcon === modelData.symbol
                        objectName: "iconCell-" + modelData.symbol
                        width: 36
                        height: 32
                        toolTip: modelData.label
                        onClicked: sheet.editing.newProfileIcon = modelData.symbol
                        contentItem: Item {
                            Rectangle {
                                anchors.centerIn: parent
                                width: 32
                                height: 32
                                radius: 6
                                color: cell.selected ? Theme.toneColor("systemCyan", 0.2, Theme.palette) : "transparent"
                                border.width: 1
                                border.color: cell.selected ? Theme.toneColor("systemCyan", 0.5, Theme.palette) : "transparent"
                            }
                            Icon {
                                anchors.centerIn: parent
                                name: cell.modelData.symbol
                                size: 14
                                color: cell.selected ? Theme.systemCyan : Theme.secondary
                            }
                        }
                    }
                }
            }
        }
        RowLayout {
            width: parent.width
            Item { Layout.fillWidth: true }
            PlainButton {
                objectName: "cancelButton"
                text: "Cancel"
                onClicked: sheet.editing.showSaveProfileSheet = false
                contentItem: PlainText {
                    text: "Cancel"
                    font.pixelSize: 12
                    color: Theme.secondary
                }
            }
            PlainButton {
                objectName: "saveButton"
                text: "Save"
                onClicked: sheet.save()
                contentItem: PlainText {
                    text: "Save"
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 4
                    bottomPadding: 4
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: "white"
                }
                background: Rectangle {
                    radius: 5
                    color: Theme.systemCyan
                }
            }
        }
    }
}
