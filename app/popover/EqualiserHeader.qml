import QtQuick
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Popover

// "EQ" opens and closes the effects area; while open, the face switch and (ten-band face) the
// preset menu; "Reset" while the equaliser is not flat.
RowLayout {
    id: header
    required property AppRowBase row
    readonly property bool flat: row.eqIsFlat
    readonly property string matchedName: row.eqMatchedName
    readonly property alias presetMenu: presetMenuLoader.item

    // The preset menu's sections: each lists the named presets whose name is one of its names.
    readonly property var presetGroups: [
        { title: "Genre", names: ["Rock", "Pop", "Jazz", "Classical", "Electronic", "Hip-Hop", "R&B"] },
        { title: "Context", names: ["Late Night", "Small Speakers", "Headphones"] },
        { title: "Voice & Utility", names: ["Podcast", "Bass Boost"] }
    ]

    spacing: 6

    PlainButton {
        id: eqButton
        objectName: "eqButton"
        readonly property color faceColor: header.flat ? AppRowRules.faded(Theme.primary, 0.7) : Theme.palette.accent
        accessibleName: "Equalizer for " + OutsideText.isolated(header.row.app.name)
        Accessible.description: (header.flat ? "Flat" : "Active") + ", "
                                + (header.row.isEQExpanded ? "Double tap to collapse" : "Double tap to expand")
        contentItem: RowPill {
            color: header.flat ? AppRowRules.faded(Theme.primary, 0.05) : AppRowRules.faded(Theme.palette.accent, 0.12)
            spacing: 4
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "slider.horizontal.3"; size: 9; color: eqButton.faceColor
            }
            PlainText {
                anchors.verticalCenter: parent.verticalCenter
                text: "EQ"; font.pixelSize: 10; font.weight: Font.Medium; color: eqButton.faceColor
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: header.row.isEQExpanded ? "chevron.up" : "chevron.down"; size: 7; color: eqButton.faceColor
            }
        }
        onClicked: header.row.isEQExpanded = !header.row.isEQExpanded
    }

    PlainButton {
        id: modeButton
        objectName: "eqModeButton"
        visible: header.row.isEQExpanded
        readonly property bool advanced: header.row.isAdvancedEQ
        accessibleName: (advanced ? "Switch to simple EQ" : "Switch to 10-band EQ") + " for " + OutsideText.isolated(header.row.app.name)
        contentItem: RowPill {
            horizontalPadding: 5
            verticalPadding: 1
            radius: 3
            color: modeButton.advanced ? AppRowRules.faded(Theme.palette.accent, 0.12) : AppRowRules.faded(Theme.primary, 0.04)
            PlainText {
                text: modeButton.advanced ? "Simple" : "10-Band"
                font.pixelSize: 9; font.weight: Font.Medium
                color: modeButton.advanced ? Theme.palette.accent : AppRowRules.faded(Theme.primary, 0.6)
            }
        }
        onClicked: header.row.isAdvancedEQ = !header.row.isAdvancedEQ
    }

    PlainButton {
        id: presetButton
        objectName: "eqPresetButton"
        visible: header.row.isEQExpanded && header.row.isAdvancedEQ
        readonly property bool matched: header.matchedName.length > 0
        readonly property color faceColor: matched ? Theme.palette.accent : AppRowRules.faded(Theme.primary, 0.6)
        accessibleName: "Equalizer preset for " + OutsideText.isolated(header.row.app.name)
        Accessible.description: presetButton.matched ? header.matchedName : "Presets"
        contentItem: RowPill {
            horizontalPadding: 5
            verticalPadding: 1
            radius: 3
            spacing: 2
            color: presetButton.matched ? AppRowRules.faded(Theme.palette.accent, 0.12) : AppRowRules.faded(Theme.primary, 0.04)
            PlainText {
                objectName: "eqPresetLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: presetButton.matched ? header.matchedName : "Presets"
                font.pixelSize: 9; font.weight: Font.Medium; color: presetButton.faceColor
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron.up.chevron.down"; size: 6; color: presetButton.faceColor
            }
        }
        onClicked: {
            const menu = presetMenuLoader.item
            menu.opened ? menu.close() : menu.popup(presetButton, 0, presetButton.height + 2)
        }

        // Made with its items only while the equaliser is open (the button shows only then):
        // every row would otherwise make the whole menu with the window.
        Loader {
            id: presetMenuLoader
            active: header.row.isEQExpanded
            sourceComponent: PlainMenu {
                id: presetMenu
                objectName: "eqPresetMenu"
                title: "Equalizer presets for " + OutsideText.isolated(header.row.app.name)

                Instantiator {
                    model: header.presetMenuEntries()
                    delegate: PlainMenuItem {
                        required property var modelData
                        emoji: modelData.header ? "" : modelData.entry.emoji
                        label: modelData.header ? modelData.header : modelData.entry.name
                        sectionTitle: modelData.header !== undefined
                        onTriggered: if (modelData.entry) header.row.applyEQPreset(modelData.entry)
                    }
                    onObjectAdded: (index, object) => presetMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => presetMenu.removeItem(object)
                }
            }
        }
    }

    Item { Layout.fillWidth: true }

    PlainButton {
        objectName: "eqResetButton"
        visible: !header.flat
        text: "Reset"
        accessibleName: "Reset equalizer for " + OutsideText.isolated(header.row.app.name)
        contentItem: PlainText {
            text: "Reset"; font.pixelSize: 9; font.weight: Font.Medium
            color: AppRowRules.faded(Theme.primary, 0.75)
        }
        onClicked: header.row.resetEQ()
    }

    // The menu's rows: each group's title, then the named presets that belong to it, in the
    // order of the named presets.
    function presetMenuEntries() {
        const entries = []
        for (const group of presetGroups) {
            entries.push({ header: group.title })
            for (const entry of row.eqPresets) {
                if (group.names.indexOf(entry.name) >= 0) entries.push({ entry: entry })
            }
        }
        return entries
    }
}
