import QtQuick
import QtQuick.Layouts
import Tessaphone.Ui
import Tessaphone.Popover

// The compressor: header with the preset menu; while on, the gain-reduction bars, the
// "Advanced" switch and, when open, the per-band editors.
ColumnLayout {
    id: section
    required property AppRowBase row
    readonly property var preset: row.compressorPreset
    readonly property bool isOff: AppRowRules.compressorIsOff(preset)
    readonly property string presetName: row.compressorPresetName
    readonly property int bandCount: AppRowRules.compressorBandCount(preset)
    readonly property alias presetMenu: presetMenu

    spacing: 4

    RowLayout {
        Layout.fillWidth: true
        spacing: 6

        Icon {
            name: "waveform.path"; size: 9
            color: section.isOff ? AppRowRules.faded(Theme.primary, 0.5) : Theme.palette.purple
        }
        PlainText {
            objectName: "compressorTitle"
            text: "Compressor"
            font.pixelSize: 10; font.weight: Font.Medium
            color: section.isOff ? AppRowRules.faded(Theme.primary, 0.5) : Theme.palette.purple
        }
        Item { Layout.fillWidth: true }

        PlainButton {
            id: presetButton
            objectName: "compressorPresetButton"
            accessibleName: "Compressor preset for " + OutsideText.isolated(section.row.app.name)
            Accessible.description: section.presetName
            contentItem: RowPill {
                spacing: 3
                color: section.isOff ? AppRowRules.faded(Theme.primary, 0.05) : AppRowRules.faded(Theme.palette.purple, 0.12)
                PlainText {
                    objectName: "compressorPresetLabel"
                    anchors.verticalCenter: parent.verticalCenter
                    text: section.presetName
                    font.pixelSize: 9; font.weight: Font.Medium
                    color: section.isOff ? AppRowRules.faded(Theme.primary, 0.4) : Theme.palette.purple
                }
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "chevron.up.chevron.down"; size: 6
                    color: AppRowRules.faded(Theme.primary, 0.75)
                }
            }
            onClicked: presetMenu.opened ? presetMenu.close() : presetMenu.popup(presetButton, 0, presetButton.height + 2)

            PlainMenu {
                id: presetMenu
                objectName: "compressorPresetMenu"
                title: "Compressor presets for " + OutsideText.isolated(section.row.app.name)
                Instantiator {
                    model: section.row.compressorPresets
                    delegate: PlainMenuItem {
                        required property var modelData
                        label: modelData.name
                        // Named presets differ from one another, so the entry equal to the
                        // current preset is the one whose name it has.
                        marked: modelData.name === section.presetName
                        onTriggered: section.row.setCompressor(modelData.preset)
                    }
                    onObjectAdded: (index, object) => presetMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => presetMenu.removeItem(object)
                }
            }
        }
    }

    GainReductionRow {
        Layout.fillWidth: true
        visible: !section.isOff
        row: section.row
        bandCount: section.bandCount
    }

    PlainButton {
        id: advancedButton
        objectName: "compressorAdvancedButton"
        Layout.alignment: Qt.AlignRight
        visible: !section.isOff
        accessibleName: "Advanced compressor for " + OutsideText.isolated(section.row.app.name)
        contentItem: Row {
            spacing: 3
            PlainText {
                anchors.verticalCenter: parent.verticalCenter
                text: "Advanced"; font.pixelSize: 8; font.weight: Font.Medium
                color: AppRowRules.faded(Theme.primary, 0.75)
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: section.row.isCompressorAdvanced ? "chevron.up" : "chevron.down"; size: 6
                color: AppRowRules.faded(Theme.primary, 0.75)
            }
        }
        onClicked: section.row.isCompressorAdvanced = !section.row.isCompressorAdvanced
    }

    ColumnLayout {
        id: editors
        objectName: "compressorEditors"
        Layout.fillWidth: true
        visible: !section.isOff && section.row.isCompressorAdvanced
        spacing: 3

        onVisibleChanged: if (visible) entrance.restart()
        ParallelAnimation {
            id: entrance
            NumberAnimation { target: editors; property: "opacity"; from: 0; to: 1
                              duration: Motion.duration(0.3); easing.type: Motion.easing(0.8) }
            NumberAnimation { target: editorsShift; property: "y"; from: -6; to: 0
                              duration: Motion.duration(0.3); easing.type: Motion.easing(0.8) }
        }
        transform: Translate { id: editorsShift }

        Repeater {
            model: section.bandCount
            ColumnLayout {
                required property int index
                Layout.fillWidth: true
                spacing: 3
                CompressorBandEditor {
                    Layout.fillWidth: true
                    row: section.row
                    band: parent.index
                    settings: section.preset.bands[parent.index]
                }
                RowDivider {
                    visible: parent.index < section.bandCount - 1
                    opacity: 0.5
                }
            }
        }
    }
}
